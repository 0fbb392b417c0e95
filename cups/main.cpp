// rastertoqx: the CUPS filter of the Quarnel QX printers.
#include "cups/RasterToQx.h"

int main(int argc, char** argv) {
    return qn::rastertoqx::RunFilter(argc, argv);
}
