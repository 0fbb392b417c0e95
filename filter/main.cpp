// inkfilter: prints a job of PPM pages on the printer's command stream.
#include "filter/FilterEntry.h"
#include "filter/PrinterCallbacks.h"

int main(int argc, char** argv) {
    return qn::FilterMain(argc, argv, qn::PrintJob);
}
