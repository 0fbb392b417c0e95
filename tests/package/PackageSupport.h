// Support for the tests of the Debian package: the package `make package`
// built, its models, commands that must succeed, and dpkg run as a user's
// apt would run it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cups/CupsTestSupport.h"

namespace qn::packagetest {

using cupstest::ReadFile;
using cupstest::RunCommand;
using cupstest::RunningUnderCi;
using cupstest::RunResult;
using cupstest::TempDir;
using cupstest::WriteFile;

inline constexpr char kPackage[] = QN_PACKAGE_NAME;
// The programs' model root, and the package's copy of the model files.
inline const std::filesystem::path kRoot = "/usr/local/Quarnel/Printer";
inline const std::filesystem::path kModelsShare = QN_PACKAGE_MODELS_SHARE;

std::string Trimmed(std::string text);
std::vector<std::string> Lines(const std::string& text);

// A command that must succeed: its standard output (throws with its error
// otherwise).
std::string Output(const std::vector<std::string>& argv);

// dpkg's name of this machine's architecture ("amd64").
std::string Architecture();

// The file `make package` writes for this version on this machine.
std::filesystem::path PackagePath();

// The model directories ("qx101" ...), as the build writes the models' files.
std::vector<std::string> Models();

// "<root>/<model>/inf/qn<model><suffix>".
std::string ModelFile(const std::string& model, const std::string& suffix);

// The same package at a higher version (`version`), made from the built one
// with each model's default resource file changed by `rcEdit` (a sed
// script) and each PPD's by `ppdEdit`: an upgrade as the next release would
// bring it. Its path, in `dir`.
std::string MakeLaterPackage(const TempDir& dir, const std::string& version,
                             const std::string& rcEdit, const std::string& ppdEdit);

// dpkg with `args`, as apt runs it: no questions asked (debconf's
// noninteractive frontend takes every default). The maintainer scripts talk
// to the scheduler of `cupsServer` (a socket), and with none named to no
// scheduler at all: never to the system's own.
RunResult Dpkg(const std::vector<std::string>& args, const std::string& cupsServer = "");

}  // namespace qn::packagetest
