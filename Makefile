# Convenience entry points; everything real lives in CMake.
#   make test     build and run every test (the sanitizer build: make test SANITIZE=1 BUILD=build-asan)
#                 SANITIZE=thread builds with ThreadSanitizer; TESTS=regex runs the matching tests only
#   make demo     build and print a demo job, then show it with inkview
#   make bench    time inkfilter on A4 pages at every resolution
#   make fuzz     build the fuzz targets with Clang and run each (make fuzz FUZZ_SECONDS=600)
#   make package  build the Debian package quarnel-qx-driver_<version>_<arch>.deb in build-package/
#   make package-check  build it and have piuparts install, remove and purge it in a fresh Debian tree (root; minutes)
#   CXX_COMPILER=clang++ selects the compiler of a build (make test CXX_COMPILER=clang++ BUILD=build-clang)
BUILD ?= build
SANITIZE ?= 0
CXX_COMPILER ?=
TESTS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_ABS := $(abspath $(BUILD))
STAGE := $(BUILD_ABS)/stage

CMAKE_FLAGS := -DQN_PRINTER_ROOT=$(STAGE)/Quarnel/Printer -DCMAKE_INSTALL_PREFIX=$(STAGE) -DQN_WERROR=ON \
	-DQN_CUPS_FILTER_DIR=$(STAGE)/lib/cups/filter -DQN_CUPS_PPD_DIR=$(STAGE)/share/cups/model/quarnel
# The package is a Release build of its own (tools/package.sh); only the
# ordinary test build builds and tests it.
ifneq ($(CXX_COMPILER),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DQN_PACKAGE_TESTS=OFF
endif
ifeq ($(SANITIZE),1)
CMAKE_FLAGS += -DQN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQN_PACKAGE_TESTS=OFF
else ifeq ($(SANITIZE),thread)
CMAKE_FLAGS += -DQN_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQN_PACKAGE_TESTS=OFF
else
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps configure build test demo bench fuzz package package-check clean

all: build

deps:
	@QN_CXX=$(CXX_COMPILER) sh tools/setup-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(if $(TESTS),-R '$(TESTS)')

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
	rm -rf $(BUILD) build-asan build-clang build-fuzz build-release build-package demo
