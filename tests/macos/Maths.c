/*
 * The 32-bit C library's sine and cosine, one request at a time: a byte 's'
 * or 'c' and a double in, the double out (native byte order). The Mac
 * dylib's emulator asks it, so that its models of sin and cos answer exactly
 * as the library the 32-bit Linux build runs on.
 */
#include <math.h>
#include <stdio.h>

int main(void) {
    char op;
    double x;
    while (fread(&op, 1, 1, stdin) == 1 && fread(&x, sizeof x, 1, stdin) == 1) {
        const double y = op == 's' ? sin(x) : op == 'c' ? cos(x) : NAN;
        if (fwrite(&y, sizeof y, 1, stdout) != 1 || fflush(stdout) != 0) return 1;
    }
    return 0;
}
