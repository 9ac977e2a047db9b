/*
 * Draws random numbers from several distributions on top of a generator with four words of state.
 * The constructors seed that state and make sure the lookup tables read by RNOR and REXP have been
 * built; a draw usually ends after one table comparison, and otherwise goes on to nfix or efix.
 * The other samplers build on these: gamma on RNOR, beta on two gammas, poisson on both for large
 * means, multinom on a chain of binomials. poisson and binomial keep the set-up for their latest
 * parameters in caches that outlive the call.
 */
#include "Kernel/RNG.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

// Ziggurat tables for the normal (128 layers) and the exponential (256 layers). The k tables hold
// the integer below which a draw is accepted at once, the w tables scale an integer to a value,
// and the f tables hold the density at each layer's edge.
uint32_t kn[128];
double wn[128], fn[128];
uint32_t ke[256];
double we[256], fe[256];
std::once_flag g_tablesBuilt;
std::atomic<uint32_t> g_seedOffset{1234567u};

const double kSqrt2Pi = 2.5066282746310002;

// Subtracting as unsigned keeps the lowest int32_t defined: it gives 2147483648, where negating it
// as signed would overflow.
uint32_t absOf(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

void buildTables() {
    // Normal draws are signed and scale by 2^31, exponential ones unsigned and scale by 2^32.
    const double m1 = 2147483648.0, m2 = 4294967296.0;
    double dn = 3.442619855899, tn = dn, vn = 0.00991256303526217;
    // The base layer has the same area as the others but includes the tail, so it is treated as a
    // strip of width q, about 3.713. Values below dn, some 92.7% of that layer, need no further
    // test.
    double q = vn / std::exp(-0.5 * dn * dn);
    kn[0] = static_cast<uint32_t>((dn / q) * m1);
    // A limit of zero sends every draw of layer 1 to the test against the curve.
    kn[1] = 0;
    wn[0] = q / m1;
    wn[127] = dn / m1;
    fn[0] = 1.0;
    fn[127] = std::exp(-0.5 * dn * dn);
    for (int i = 126; i >= 1; --i) {
        // Solves for the next edge inwards so that each layer has area vn. The limit in kn[i + 1]
        // is the ratio of the new edge to the old one, so it must be taken before tn moves on.
        dn = std::sqrt(-2.0 * std::log(vn / dn + std::exp(-0.5 * dn * dn)));
        kn[i + 1] = static_cast<uint32_t>((dn / tn) * m1);
        tn = dn;
        fn[i] = std::exp(-0.5 * dn * dn);
        wn[i] = dn / m1;
    }
    double de = 7.697117470131487, te = de, ve = 0.003949659822581572;
    q = ve / std::exp(-de);
    ke[0] = static_cast<uint32_t>((de / q) * m2);
    ke[1] = 0;
    we[0] = q / m2;
    we[255] = de / m2;
    fe[0] = 1.0;
    fe[255] = std::exp(-de);
    for (int i = 254; i >= 1; --i) {
        de = -std::log(ve / de + std::exp(-de));
        ke[i + 1] = static_cast<uint32_t>((de / te) * m2);
        te = de;
        fe[i] = std::exp(-de);
        we[i] = de / m2;
    }
}

// Cached parameters of poisson and binomial, shared by all generators.
struct PoissonCache {
    // Two keys, because the set-up has two stages: muPrev guards the cheap values, muOld the
    // coefficients needed only when the quick tests fail. The start value -1 cannot match, since
    // means of zero or less return early. Only one mean is held, so alternating between two
    // rebuilds the set-up each time.
    double muPrev = -1.0, muOld = -1.0;
    double s = 0, d = 0, omega = 0, c = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    int l = 0, m = 0;
    double p = 0, q = 0, p0 = 0;
    double pp[36] = {};
} g_poisson;

struct BinomialCache {
    double pSave = -1.0;
    int nSave = -1;
    double pp = 0, q = 0, np = 0, qn = 0, r = 0, g = 0;
    double ffm = 0, npq = 0, p1 = 0, xm = 0, xl = 0, xr = 0, c = 0, xll = 0, xlr = 0, p2 = 0, p3 = 0, p4 = 0;
    int m = 0;
} g_binomial;

const double kFactorials[10] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880};

}  // namespace

// call_once lets generators be constructed on several threads; the tables are only read after
// that.
void RNG::zigset() { std::call_once(g_tablesBuilt, buildTables); }

RNG::RNG() {
    init();
    zigset();
}

RNG::RNG(uint32_t seed) : z_(seed), w_(seed), jsr_(seed), jcong_(seed) { zigset(); }

RNG::RNG(uint32_t z, uint32_t w, uint32_t jsr, uint32_t jcong) : z_(z), w_(w), jsr_(jsr), jcong_(jcong) { zigset(); }

void RNG::init(uint32_t z, uint32_t w, uint32_t jsr, uint32_t jcong) {
    z_ = z;
    w_ = w;
    jsr_ = jsr;
    jcong_ = jcong;
}

void RNG::init() {
    // Two generators made within one second still differ by the offset step.
    const uint32_t s = static_cast<uint32_t>(std::time(nullptr)) + g_seedOffset.fetch_add(123457u);
    z_ = w_ = jsr_ = jcong_ = s;
}

double RNG::RNOR() {
    const int32_t hz = static_cast<int32_t>(rand_int32());
    // The low seven bits of the draw choose the layer, and the whole draw gives sign and position
    // within it.
    const uint32_t iz = static_cast<uint32_t>(hz) & 127u;
    if (absOf(hz) < kn[iz]) return hz * wn[iz];
    return nfix(hz, iz);
}

double RNG::nfix(int32_t hz, uint32_t iz) {
    const double r = 3.44262;
    for (;;) {
        // Base layer: the value lies beyond r and comes from the exact tail method, with two
        // exponentials per try; 0.2904764 is 1 / r. The sign is that of the first draw.
        if (iz == 0) {
            double x, y;
            do {
                x = -std::log(UNI()) * 0.2904764;
                y = -std::log(UNI());
            } while (y + y < x * x);
            return hz > 0 ? r + x : -r - x;
        }
        const double x = hz * wn[iz];
        // Picks a random height between the densities at the layer's two edges and keeps x if that
        // lies under the curve. iz is at least 1 here, so iz - 1 stays in the table.
        if (fn[iz] + UNI() * (fn[iz - 1] - fn[iz]) < std::exp(-0.5 * x * x)) return x;
        hz = static_cast<int32_t>(rand_int32());
        iz = static_cast<uint32_t>(hz) & 127u;
        if (absOf(hz) < kn[iz]) return hz * wn[iz];
    }
}

double RNG::REXP() {
    const uint32_t jz = rand_int32();
    const uint32_t iz = jz & 255u;
    if (jz < ke[iz]) return jz * we[iz];
    return efix(jz, iz);
}

double RNG::efix(uint32_t jz, uint32_t iz) {
    for (;;) {
        // The exponential has no memory, so its tail is the edge plus a fresh exponential draw.
        if (iz == 0) return 7.69711 - std::log(UNI());
        const double x = jz * we[iz];
        if (fe[iz] + UNI() * (fe[iz - 1] - fe[iz]) < std::exp(-x)) return x;
        jz = rand_int32();
        iz = jz & 255u;
        if (jz < ke[iz]) return jz * we[iz];
    }
}

double RNG::gamma(double a, double b) {
    if (a < 1.0) {
        // Shapes between 0 and 1 are drawn at a + 1 and scaled down by u^(1/a). Taking u in its
        // own statement fixes the order of the draws, which the operands of the product would not,
        // so a seed gives the same sequence everywhere.
        const double u = UNI();
        return gamma(1.0 + a, b) * std::pow(u, 1.0 / a);
    }
    const double d = a - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x, v;
        // v must be positive before it is cubed and its logarithm taken.
        do {
            x = RNOR();
            v = 1.0 + c * x;
        } while (v <= 0.0);
        const double u = UNI();
        v = v * v * v;
        // A cheap bound that accepts without logarithms; the exact test follows only if it fails.
        // b is a rate and divides: with a = 1 and b = 2, d is 0.667, and x = 0 gives v = 1 and a
        // result of 0.333.
        if (u < 1.0 - 0.0331 * (x * x) * (x * x)) return d * v / b;
        if (std::log(u) < 0.5 * x * x + d * (1.0 - v + std::log(v))) return d * v / b;
    }
}

double RNG::beta(double a, double b) {
    const double x = gamma(a, 1.0);
    const double y = gamma(b, 1.0);
    return x / (x + y);
}

int RNG::poisson(double mu) {
    if (mu <= 0.0) return 0;
    PoissonCache& pc = g_poisson;
    // Large means start from a rounded normal draw and correct it. Example: mu = 10 gives s =
    // 3.162 and l = 8, so a normal draw of 0.3 makes g = 10.95 and returns 10 without another
    // test.
    if (mu >= 10.0) {
        if (mu != pc.muPrev) {
            pc.muPrev = mu;
            pc.s = std::sqrt(mu);
            pc.d = 6.0 * mu * mu;
            pc.l = static_cast<int>(std::floor(mu - 1.1484));
        }
        const double g = mu + pc.s * RNOR();
        int k = 0;
        double u = 0.0, difmuk = 0.0;
        if (g >= 0.0) {
            k = static_cast<int>(std::floor(g));
            if (k >= pc.l) return k;
            difmuk = mu - k;
            u = UNI();
            if (pc.d * u >= difmuk * difmuk * difmuk) return k;
        }
        if (mu != pc.muOld) {
            pc.muOld = mu;
            pc.omega = 1.0 / (kSqrt2Pi * pc.s);
            const double b1 = (1.0 / mu) / 24.0;
            const double b2 = 0.3 * b1 * b1;
            pc.c3 = b1 * b2 / 7.0;
            pc.c2 = b2 - 15.0 * pc.c3;
            pc.c1 = b1 - 6.0 * b2 + 45.0 * pc.c3;
            pc.c0 = 1.0 - b1 + 3.0 * b2 - 15.0 * pc.c3;
            pc.c = 0.1069 / mu;
        }
        double px = 0, py = 0, fx = 0, fy = 0;
        // Gives the Poisson probability of kk as py * exp(px) and the normal one as fy * exp(fx).
        // The exponents stay apart so that callers can combine them before calling exp.
        auto probabilities = [&](int kk, double dm) {
            if (kk < 10) {
                px = -mu;
                py = std::pow(mu, kk) / kFactorials[kk];
            } else {
                const double fk = kk;
                double del = (1.0 / 12.0) / fk;
                del = del - 4.8 * del * del * del;
                const double v = dm / fk;
                // For small v, log(1 + v) - v would lose its digits to cancellation, so a series
                // replaces it.
                if (std::fabs(v) <= 0.25) {
                    px = fk * v * v *
                             (((((((0.125006 * v - 0.1384794) * v + 0.1421878) * v - 0.1661269) * v + 0.2000118) * v -
                                0.2500068) *
                                   v +
                               0.3333333) *
                                  v -
                              0.5) -
                         del;
                } else {
                    px = fk * std::log(1.0 + v) - dm - del;
                }
                py = 1.0 / (std::sqrt(fk) * kSqrt2Pi);
            }
            const double x = (0.5 - dm) / pc.s;
            const double xx = x * x;
            fx = -0.5 * xx;
            fy = pc.omega * (((pc.c3 * xx + pc.c2) * xx + pc.c1) * xx + pc.c0);
        };
        if (g >= 0.0) {
            probabilities(k, difmuk);
            if (fy - u * fy <= py * std::exp(px - fx)) return k;
        }
        for (;;) {
            const double e = REXP();
            u = 2.0 * UNI() - 1.0;
            const double t = 1.8 + (u > 0.0 ? e : -e);
            // This cut, with mu at least 10, keeps k at 7 or more, so the factorial table is never
            // indexed below zero.
            if (t <= -0.6744) continue;
            k = static_cast<int>(std::floor(mu + pc.s * t));
            difmuk = mu - k;
            probabilities(k, difmuk);
            if (pc.c * std::fabs(u) <= py * std::exp(px + e) - fy * std::exp(fx + e)) return k;
        }
    }
    // Small means: inversion through a table of cumulative probabilities.
    if (mu != pc.muPrev) {
        pc.muPrev = mu;
        pc.m = std::max(1, static_cast<int>(mu));
        pc.l = 0;
        pc.p = pc.q = pc.p0 = std::exp(-mu);
    }
    for (;;) {
        const double u = UNI();
        if (u <= pc.p0) return 0;
        if (pc.l > 0) {
            // Below a mean of 10 the chance of a value under m stays below 0.458 (about 0.456 for
            // mu = 9), so a larger u can start its search at m.
            const int j = u > 0.458 ? std::min(pc.l, pc.m) : 1;
            for (int k = j; k <= pc.l; ++k)
                if (u <= pc.pp[k]) return k;
            if (pc.l == 35) continue;
        }
        // The table grows only as far as a draw needs; p and q always belong to entry l, so the
        // next call can go on from there. Example: mu = 2 and u = 0.5 add 0.406 and 0.677, return
        // 2 and leave l = 2.
        for (int k = pc.l + 1; k <= 35; ++k) {
            pc.p = pc.p * mu / k;
            pc.q += pc.p;
            pc.pp[k] = pc.q;
            if (u <= pc.q) {
                pc.l = k;
                return k;
            }
        }
        pc.l = 35;
    }
}

int RNG::binomial(double p, int n) {
    if (n < 1 || p <= 0.0) return 0;
    if (p >= 1.0) return n;
    BinomialCache& bc = g_binomial;
    if (p != bc.pSave || n != bc.nSave) {
        bc.pSave = p;
        bc.nSave = n;
        // Works with the smaller of p and 1 - p; the return line mirrors the count. With p = 0.7
        // and n = 10, a draw of 2 at 0.3 comes back as 8.
        bc.pp = std::min(p, 1.0 - p);
        bc.q = 1.0 - bc.pp;
        bc.np = n * bc.pp;
        if (bc.np < 30.0) {
            bc.qn = std::pow(bc.q, n);
            bc.r = bc.pp / bc.q;
            bc.g = bc.r * (n + 1);
        } else {
            bc.ffm = bc.np + bc.pp;
            bc.m = static_cast<int>(std::floor(bc.ffm));
            bc.npq = bc.np * bc.q;
            bc.p1 = std::floor(2.195 * std::sqrt(bc.npq) - 4.6 * bc.q) + 0.5;
            bc.xm = bc.m + 0.5;
            bc.xl = bc.xm - bc.p1;
            bc.xr = bc.xm + bc.p1;
            bc.c = 0.134 + 20.5 / (15.3 + bc.m);
            double a = (bc.ffm - bc.xl) / (bc.ffm - bc.xl * bc.pp);
            bc.xll = a * (1.0 + 0.5 * a);
            a = (bc.xr - bc.ffm) / (bc.xr * bc.q);
            bc.xlr = a * (1.0 + 0.5 * a);
            bc.p2 = bc.p1 * (1.0 + 2.0 * bc.c);
            bc.p3 = bc.p2 + bc.c / bc.xll;
            bc.p4 = bc.p3 + bc.c / bc.xlr;
        }
    }
    int x = 0;
    if (bc.np < 30.0) {
        for (bool done = false; !done;) {
            double u = UNI();
            double f = bc.qn;
            x = 0;
            for (;;) {
                if (u < f) {
                    done = true;
                    break;
                }
                // Rounding can leave u above the sum of all terms; the walk then stops here and
                // starts again with a new u.
                if (x > 110) break;
                u -= f;
                ++x;
                // Ratio of neighbouring probabilities. For n = 10 and p = 0.5, r = 1 and g = 11,
                // so the first step multiplies by 10.
                f *= bc.g / x - bc.r;
            }
        }
    } else {
        const int m = bc.m;
        for (;;) {
            // u picks a part of the envelope: the central triangle up to p1, the parallelograms up
            // to p2, the left tail up to p3 and the right tail up to p4. The triangle lies under
            // the target and accepts at once.
            const double u = UNI() * bc.p4;
            double v = UNI();
            if (u <= bc.p1) {
                x = static_cast<int>(std::floor(bc.xm - bc.p1 * v + u));
                break;
            }
            if (u <= bc.p2) {
                const double y = bc.xl + (u - bc.p1) / bc.c;
                v = v * bc.c + 1.0 - std::fabs(bc.xm - y) / bc.p1;
                if (v > 1.0 || v <= 0.0) continue;
                x = static_cast<int>(std::floor(y));
            } else if (u > bc.p3) {
                x = static_cast<int>(std::floor(bc.xr - std::log(v) / bc.xlr));
                if (x > n) continue;
                v = v * (u - bc.p3) * bc.xlr;
            } else {
                x = static_cast<int>(std::floor(bc.xl + std::log(v) / bc.xll));
                if (x < 0) continue;
                v = v * (u - bc.p2) * bc.xll;
            }
            const int k = std::abs(x - m);
            if (k <= 20 || k >= bc.npq / 2.0 - 1.0) {
                double f = 1.0;
                // Computed here because the cached r and g are filled only for np below 30.
                const double r = bc.pp / bc.q;
                const double g = (n + 1) * r;
                if (m < x) {
                    for (int i = m + 1; i <= x; ++i) f *= g / i - r;
                } else if (m > x) {
                    for (int i = x + 1; i <= m; ++i) f /= g / i - r;
                }
                if (v <= f) break;
                continue;
            }
            const double kd = k;
            const double amax = (kd / bc.npq) * ((kd * (kd / 3.0 + 0.625) + 0.1666666666666) / bc.npq + 0.5);
            const double ynorm = -(kd * kd) / (2.0 * bc.npq);
            const double alv = std::log(v);
            // Bounds on the logarithm of the probability ratio settle clear cases; only values
            // between them need the full formula with its Stirling corrections S.
            if (alv < ynorm - amax) break;
            if (alv > ynorm + amax) continue;
            const double x1 = x + 1.0, f1 = m + 1.0, z = n + 1.0 - m, w = n - x + 1.0;
            auto S = [](double t) {
                const double t2 = t * t;
                return (13860.0 - (462.0 - (132.0 - (99.0 - 140.0 / t2) / t2) / t2) / t2) / t / 166320.0;
            };
            if (alv <= bc.xm * std::log(f1 / x1) + (n - m + 0.5) * std::log(z / w) +
                           (x - m) * std::log(w * bc.pp / (x1 * bc.q)) + S(f1) + S(z) + S(x1) + S(w)) {
                break;
            }
        }
    }
    return p > 0.5 ? n - x : x;
}

void RNG::uniform(std::vector<double>& x, double a, double b) {
    for (double& v : x) v = uniform(a, b);
}

void RNG::normal(std::vector<double>& x, double mean, double sigma) {
    for (double& v : x) v = normal(mean, sigma);
}

// lambda is a rate: with lambda = 4 the unit-mean draws are scaled by 0.25.
void RNG::exponential(std::vector<double>& x, double lambda) {
    const double inv = 1.0 / lambda;
    for (double& v : x) v = REXP() * inv;
}

void RNG::gamma(std::vector<double>& x, double shape, double rate) {
    for (double& v : x) v = gamma(shape, rate);
}

void RNG::chi_square(std::vector<double>& x, double k) {
    for (double& v : x) v = chi_square(k);
}

void RNG::beta(std::vector<double>& x, double a, double b) {
    for (double& v : x) v = beta(a, b);
}

void RNG::poisson(std::vector<int>& x, double mu) {
    for (int& v : x) v = poisson(mu);
}

void RNG::binomial(std::vector<int>& x, double p, int n) {
    for (int& v : x) v = binomial(p, n);
}

void RNG::multinom(unsigned int n, const std::vector<double>& probs, std::vector<unsigned int>& out) {
    out.resize(probs.size());
    if (probs.empty()) return;
    multinom(n, probs.data(), static_cast<unsigned int>(probs.size()), out.data());
}

void RNG::multinom(unsigned int n, const double* probs, unsigned int k, unsigned int* out) {
    if (k == 0) return;
    // The counts are cleared before the other early returns, so they are all zero when n is 0 or
    // no weight is positive.
    std::fill(out, out + k, 0u);
    if (n == 0) return;
    std::vector<double> w(probs, probs + k);
    double total = 0.0;
    for (double& v : w) {
        // Weights need not add up to 1; negative ones and NaN count as zero.
        if (std::isnan(v) || v < 0.0) v = 0.0;
        total += v;
    }
    if (total == 0.0) return;
    if (k == 1) {
        out[0] = n;
        return;
    }
    // Each category draws from the trials still left, with its share of the weight still left, and
    // the last takes the remainder. Example: n = 10 with weights 1, 1, 2 draws at 0.25; if that
    // gives 3, the next draws from 7 at 1/3, and if that gives 2, the last gets 5.
    for (unsigned int i = 0; i + 1 < k; ++i) {
        if (w[i] > 0.0) {
            out[i] = static_cast<unsigned int>(binomial(w[i] / total, static_cast<int>(n)));
            n -= out[i];
        }
        if (n == 0) return;
        total -= w[i];
    }
    out[k - 1] = n;
}
