// inkconfig: changes the resource file of the printer model named in the
// program name, or lists the options that model offers.
#include "config/InkConfig.h"

int main(int argc, char** argv) {
    return qn::RunInkConfig(argc, argv);
}
