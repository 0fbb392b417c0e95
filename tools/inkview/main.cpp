// inkview: turns a printer command stream back into pictures of the print.
#include "tools/inkview/Inkview.h"

int main(int argc, char** argv) {
    return qn::inkview::RunInkview(argc, argv);
}
