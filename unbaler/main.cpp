// Unbaler: unpacks one VEZODUZA archive into "VEZODUZA_extracted/" beside it.
#include "unbaler/unbaler.h"

int main(int argc, char** argv) { return unbaler::run_unbaler(argc, argv); }
