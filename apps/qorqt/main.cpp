/*
 * Process entry point: the result of runQorvane becomes the exit code.
 */
#include "QMLGuiApp.h"

int main(int argc, char** argv) { return Brannor::Velk::runQorvane(argc, argv); }
