// The desktop program.
#include "QuorvelProgram.h"

int main(int argc, char** argv) { return quorvel::ui::RunQuorvel(argc, argv); }
