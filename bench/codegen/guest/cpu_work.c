/* CPU-bound guest work for the code generator's benchmark: fills a table
 * with pseudo-random words, sorts it, folds it into a CRC and a
 * multiply, over and over. No waiting, no interrupts: every cycle is
 * instruction execution. Results go to EWRAM so that the two runs can be
 * compared: 0x02000000 rounds done, 0x02000004 running checksum. */
#include <stdint.h>

#define TABLE ((volatile uint32_t*)0x03000000)
#define WORK ((uint32_t*)0x03000400)
#define OUT ((volatile uint32_t*)0x02000000)

enum { kCount = 96 };

static uint32_t crc_word(uint32_t crc, uint32_t w) {
    crc ^= w;
    for (int i = 0; i < 32; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

static void sort(uint32_t* a, int n) {
    for (int i = 1; i < n; ++i) {
        uint32_t v = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

void work_forever(void) {
    uint32_t seed = 0x12345678u;
    uint32_t sum = 0;
    for (uint32_t round = 0;; ++round) {
        for (int i = 0; i < kCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            WORK[i] = seed ^ (seed >> 13);
        }
        sort(WORK, kCount);
        uint32_t crc = 0xFFFFFFFFu;
        for (int i = 0; i < kCount; ++i) crc = crc_word(crc, WORK[i]);
        sum += crc ^ (crc * (round | 1u));
        TABLE[round & 0xFF] = sum;
        OUT[0] = round + 1;
        OUT[1] = sum;
    }
}
