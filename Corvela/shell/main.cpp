/*
 * Hands the arguments to PelnorApp::main and exits with its result.
 */
#include "shell/PelnorApp.h"

int main(int argc, char** argv) {
    return corvela::PelnorApp::main(argc, argv);
}
