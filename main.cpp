#include "runframe/start_program.h"

int main() { return qevnet::runframe::start_program(); }
