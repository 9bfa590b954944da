#include "app/startup.h"

int main(int argc, char** argv) { return rc::run_program(argc, argv); }
