#pragma once
// The loopback betting service's odds model (peer/betting_service.py) in
// tenths, before a race's shift: what its odds pages show for each horse and
// combination.

namespace wagertest::odds_model {

inline int win(int h) { return 13 * h + 7; }
inline int place_lo(int h) { return 5 * h + 10; }
inline int place_hi(int h) { return 7 * h + 20; }
inline int bracket(int a, int b) { return 30 * (10 * a + b); }
inline int quinella(int a, int b) { return 100 * a + 3 * b; }
inline int wide_lo(int a, int b) { return 20 * a + b; }
inline int wide_hi(int a, int b) { return 30 * a + 2 * b; }
inline int exacta(int a, int b) { return 50 * a + 7 * b; }
inline int trio(int a, int b, int c) { return 300 * a + 20 * b + c; }
inline int trifecta(int a, int b, int c) { return 1000 * a + 40 * b + c; }

}  // namespace wagertest::odds_model
