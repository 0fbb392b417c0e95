# The short front end over CMakePresets.json; everything real lives in CMake.
#   make test     configure (preset default), build and run every test in build/
#                 SANITIZE=1 the ASan+UBSan build (preset asan, build-asan/), SANITIZE=thread
#                 the TSan build (preset tsan, build-tsan/), CXX_COMPILER=clang++ the Clang
#                 build (preset clang, build-clang/); PRESET=<name> any preset, BUILD=<dir>
#                 another tree; TESTS=regex runs the matching tests, LABELS=regex the tests
#                 with a matching label (make test LABELS=unit)
#   make demo     build and print a demo job, then show it with inkview (preset release)
#   make bench    time inkfilter on A4 pages at every resolution (preset bench)
#   make fuzz     build the fuzz targets with Clang and run each (make fuzz FUZZ_SECONDS=600)
#   make package  build the Debian package quarnel-qx-driver_<version>_<arch>.deb in build-package/
#   make package-check  build it and have piuparts install, remove and purge it in a fresh Debian tree (root; minutes)
#   make clean    remove every tree these targets make (build/, build-*/, demo/)
SANITIZE ?= 0
CXX_COMPILER ?=
ifeq ($(SANITIZE),1)
PRESET ?= asan
else ifeq ($(SANITIZE),thread)
PRESET ?= tsan
else ifneq ($(findstring clang,$(CXX_COMPILER)),)
PRESET ?= clang
else
PRESET ?= default
endif
# The tree of a preset: build/ for the default one, build-<preset>/ for the others.
BUILD ?= $(if $(filter default,$(PRESET)),build,build-$(PRESET))
TESTS ?=
LABELS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Another compiler than the preset's; the package tests then stay out, since
# the package is a Release build of its own with the system's compiler.
CONFIGURE_FLAGS := $(if $(CXX_COMPILER),-DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DQN_PACKAGE_TESTS=OFF)

.PHONY: all deps configure build test demo bench fuzz package package-check clean

all: build

deps:
	@QN_CXX=$(CXX_COMPILER) sh tools/setup-deps.sh

configure: deps
	cmake --preset $(PRESET) -B $(BUILD) $(CONFIGURE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A selection that matches no test is an error, not a green run of nothing.
test: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS) \
		$(if $(TESTS),-R '$(TESTS)') $(if $(LABELS),-L '$(LABELS)')

demo:
	@sh tools/demo.sh

bench:
	@sh tools/bench.sh

package: deps
	@sh tools/package.sh build-package

package-check: deps
	@sh tools/package-check.sh build-package

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_TARGETS="$(FUZZ_TARGETS)" \
		FUZZ_BUILD=$(FUZZ_BUILD) bash tools/fuzz.sh

clean:
	rm -rf $(sort build $(BUILD)) build-* demo
