// Prints the display names of the family's models, separated by ";": the
// list CMake takes at configure time for the rules that name every model's
// files (data/FamilyModels.cmake).
#include <cstdio>

#include "family/Family.h"

int main() {
    const char* separator = "";
    for (const qn::family::Model& model : qn::family::kModels) {
        std::printf("%s%s", separator, model.pszDisplayName);
        separator = ";";
    }
    return 0;
}
