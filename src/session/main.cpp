// Process entry of the game session.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "quillmoor: the session driver is not in this build yet\n");
    return 2;
}
