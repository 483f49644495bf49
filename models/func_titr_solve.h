// Titration machinery: equilibrium solvers for the binding schemes and the
// tracking of one eigenvalue of an exchange matrix along a titration.
#ifndef KIVAR_FUNC_TITR_SOLVE_H
#define KIVAR_FUNC_TITR_SOLVE_H

// Branch memory of one exchange-model worker.
struct TrackState {
    double slope[2] = {0.0, 0.0};   // d(shift)/dB and d(rate)/dB at the last tracked step
    double prev[2] = {0.0, 0.0};    // shift (ppm) and rate (s^-1) at the last tracked point
    double step = 0.0;              // titrant increment of the last change of titrant
    double lastB = 0.0;             // titrant concentration of the last call
    double share = 1.0;             // free fraction F/A of the equilibrium followed
};

// Position, in the eigen-solver's order, of the eigenvalue chosen at the last
// tracked step; shared by every titration worker.
extern int titr_branch;

// |x^4 + a3 x^3 + a2 x^2 + a1 x + a0| at re + i*im.
double quartic_abs(double a3, double a2, double a1, double a0, double re, double im);

// Roots of a x^3 + b x^2 + c x + d (a != 0): out[0..2] real parts; out[3] = 0
// for three real roots, else roots 1 and 2 are out[1] +- i*out[3].
void solve_cubic(double out[4], double a, double b, double c, double d);

// Free concentration of A in the two-site scheme with interconversion
// (k12, k21) and a second binding path (kon2, koff2): the physical root in
// [0, A] of its quartic mass balance (of the cubic one when kon2 = 0), or
// +infinity when none is found.
double solve_quartic(double kon1, double koff1, double kon2, double koff2, double k12,
                     double k21, double A, double B, double i, double b);

// Species of that scheme at free A = F, per titrant B: the singly bound
// Sa = B F Na(F)/Q(F) (weight i) and Sb = B F Nb(F)/Q(F) (weight b), the
// doubly bound Sc = B F^2 Nc(F)/Q(F) (weight i + b); the free titrant is
// B (Q0 + free1 F)/Q(F). Coefficients in increasing powers of F; every one
// but free1 is non-negative.
struct TwoPathSpecies {
    double Q[4], Na[2], Nb[2], Nc[2];
    double free1;
};
TwoPathSpecies two_path_species(double kon1, double koff1, double kon2, double koff2,
                                double k12, double k21, double i, double b);

// The free concentration of that scheme from the balance of its own species,
// A = F + i Sa + b Sb + (i + b) Sc (with i = b it is solve_quartic's): the
// root at which no species and no free titrant is negative; where there are
// several, the one whose F/A is nearest share (the series' last). +infinity
// when none exists.
double solve_two_path(double kon1, double koff1, double kon2, double koff2, double k12,
                      double k21, double A, double B, double i, double b, double share);
// The same from the scheme's species s, formed once by a caller that reads
// them at the root too.
double solve_two_path(const TwoPathSpecies& s, double kon1, double koff1, double kon2,
                      double koff2, double k12, double k21, double A, double B, double i,
                      double b, double share);

// The same scheme without the second path (kon2 = koff2 = 0): the physical
// root in [0, A] of its cubic mass balance.
double solve_cubic_trig(double kon1, double koff1, double k12, double k21, double A, double B,
                        double i, double b);

// Free concentration of A in the ligand-with-two-sites scheme of TITR_Bind2l
// (association constant K): the root in [0, A], or +infinity.
double free_bind2l(double K, double A, double B);

// (-D + sqrt(D^2 + 4 q))/2 for q >= 0 without cancellation: the free
// binding-site concentration of a 1:1 equilibrium.
double free_sites(double D, double q);

// Eigenvalue tracking over an n x n complex matrix M (destroyed): the shift
// Im(lambda)/scale of the branch followed, or +infinity. prev, slope and step
// are the caller's TrackState fields; changed says the titrant moved. A 2 x 2
// matrix takes its eigenvalues in closed form, in the general solver's order.
double track_eig(int n, double* M, bool changed, double prev[2], double slope[2], double scale,
                 double step);
double track_eig3(double* M, bool changed, double prev[2], double slope[2], double scale,
                  double step);
double track_eig4(double* M, bool changed, double prev[2], double slope[2], double scale,
                  double step);

#endif
