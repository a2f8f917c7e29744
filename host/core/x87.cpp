#include "host/core/x87.h"

#include <cmath>

double round_to_single(double x) {
    double ax = std::fabs(x);
    if ((ax >= 1.1754943508222875e-38 && ax <= 3.4028234663852886e38) || x == 0 || !std::isfinite(x))
        return static_cast<double>(static_cast<float>(x));
    int e = 0;
    double m = std::frexp(x, &e);
    return std::ldexp(static_cast<double>(static_cast<float>(m)), e);
}
