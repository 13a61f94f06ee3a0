// Compiled only by the layer tests, each time with one forbidden include; the build must fail.
#include FORBIDDEN_HEADER

int main()
{
    return 0;
}
