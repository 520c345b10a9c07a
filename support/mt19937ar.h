#ifndef VANT_SUPPORT_MT19937AR_H_
#define VANT_SUPPORT_MT19937AR_H_

#include <cstdint>

// The Mersenne Twister MT19937 in its reference form with the improved
// initialisation of 2002, under the reference function names. One generator
// state serves the whole process; a draw before any seeding seeds it with
// init_genrand(5489). All arithmetic is modulo 2^32.

void init_genrand(uint32_t s);
void init_by_array(const uint32_t init_key[], int key_length);
// Uniform on [0, 2^32 - 1].
uint32_t genrand_int32();
// Uniform on [0, 2^31 - 1].
int32_t genrand_int31();
// Uniform on [0, 1].
double genrand_real1();
// Uniform on [0, 1).
double genrand_real2();
// Uniform on (0, 1).
double genrand_real3();
// Uniform on [0, 1) with 53-bit resolution, from two outputs.
double genrand_res53();

#endif  // VANT_SUPPORT_MT19937AR_H_
