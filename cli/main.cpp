#include <cstdio>
int main() { std::puts("orva-batch"); return 0; }
