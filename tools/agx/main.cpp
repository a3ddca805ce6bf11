// agx: the skin and archive kit.
#include <cstdio>

int main() {
    std::fprintf(stderr, "agx: no command yet\n");
    return 2;
}
