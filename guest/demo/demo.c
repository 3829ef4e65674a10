/* The demo scene: a tiled landscape on background 0 that scrolls, clouds on
 * background 1 drifting at half speed, a player sprite moved with the D-pad,
 * four coins bobbing along a sine table, and a two-voice tune on the square
 * channels. A cycles the player's colour, B stops and starts the scrolling,
 * Start mutes and unmutes the tune. The state lives at the start of EWRAM
 * (see struct demo_state) so tests can read it. */
#include <stdint.h>

#define REG16(off) (*(volatile uint16_t*)(0x04000000u + (off)))
#define REG32(off) (*(volatile uint32_t*)(0x04000000u + (off)))

#define DISPCNT 0x000
#define DISPSTAT 0x004
#define BG0CNT 0x008
#define BG1CNT 0x00A
#define BG0HOFS 0x010
#define BG0VOFS 0x012
#define BG1HOFS 0x014
#define BG1VOFS 0x016
#define SOUND1CNT_L 0x060
#define SOUND1CNT_H 0x062
#define SOUND1CNT_X 0x064
#define SOUND2CNT_L 0x068
#define SOUND2CNT_H 0x06C
#define SOUNDCNT_L 0x080
#define SOUNDCNT_H 0x082
#define SOUNDCNT_X 0x084
#define KEYINPUT 0x130
#define IE 0x200
#define IME 0x208

#define KEY_A 0x001
#define KEY_B 0x002
#define KEY_START 0x008
#define KEY_RIGHT 0x010
#define KEY_LEFT 0x020
#define KEY_UP 0x040
#define KEY_DOWN 0x080

#define BG_PALETTE ((volatile uint16_t*)0x05000000)
#define OBJ_PALETTE ((volatile uint16_t*)0x05000200)
#define BG_TILES ((volatile uint32_t*)0x06000000)
#define BG0_MAP ((volatile uint16_t*)0x0600E000) /* screen block 28 */
#define BG1_MAP ((volatile uint16_t*)0x0600F000) /* screen block 30 */
#define OBJ_TILES ((volatile uint32_t*)0x06010000)
#define OAM ((volatile uint16_t*)0x07000000)

struct demo_state {
    uint32_t frame;
    int32_t player_x;
    int32_t player_y;
    uint32_t scroll;
    uint32_t scrolling;
    uint32_t muted;
    uint32_t colour;
    uint32_t note;
    uint32_t keys_prev;
    uint32_t beat; /* frames until the next note */
};
#define STATE ((volatile struct demo_state*)0x02000000)

static uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (uint16_t)(r | (g << 5) | (b << 10));
}

/* One 4bpp tile; (ox, oy) place it inside a 16 x 16 sprite. */
static void put_tile(volatile uint32_t* dst, uint32_t kind, int ox, int oy) {
    for (uint32_t y = 0; y < 8; ++y) {
        uint32_t row = 0;
        for (uint32_t x = 0; x < 8; ++x) {
            int px = (int)x + ox, py = (int)y + oy;
            int dx = 2 * px - 15, dy = 2 * py - 15; /* doubled distance from the sprite centre */
            int d = dx * dx + dy * dy;
            uint32_t c;
            switch (kind) {
                case 0:
                    c = 0;
                    break; /* transparent */
                case 1:
                    c = 1;
                    break; /* sky */
                case 2:
                    c = ((x + y) & 3) == 0 ? 3 : 2;
                    break; /* grass */
                case 3:
                    c = (y == 3 || y == 7 || ((y < 4) ? x == 3 : x == 7)) ? 5 : 4;
                    break; /* brick */
                case 4:
                    c = (y >= 2 && y <= 6 && x >= 1 && x <= 7 - (y == 2)) ? 6 : 0;
                    break; /* cloud */
                case 5:    /* player: a face */
                    if (d > 196)
                        c = 0;
                    else if ((py == 5 || py == 6) && (px == 5 || px == 10))
                        c = 2;
                    else if (py == 10 && px >= 5 && px <= 10)
                        c = 2;
                    else
                        c = 1;
                    break;
                default: /* coin */
                    c = d <= 100 ? (dx < -4 && dx > -10 ? 4 : 3) : 0;
                    break;
            }
            row |= c << (x * 4);
        }
        dst[y] = row;
    }
}

static const int8_t kSine[16] = {0, 3, 6, 7, 8, 7, 6, 3, 0, -3, -6, -7, -8, -7, -6, -3};

/* Square-channel rates (2048 - 131072 / Hz); 0 is a rest. */
static const uint16_t kMelody[32] = {
    1547, 1650, 1714, 1798, 1714, 1650, 1547, 0,    1602, 1673, 1750, 1825, 1750, 1673, 1602, 0,
    1650, 1714, 1798, 1849, 1798, 1714, 1650, 1602, 1547, 1602, 1650, 1714, 1650, 1602, 1547, 0,
};
static const uint16_t kBass[8] = {1046, 1046, 1297, 1297, 1253, 1253, 1379, 1379};

static void set_sprite(uint32_t index, int32_t x, int32_t y, uint32_t tile, uint32_t palette) {
    volatile uint16_t* o = OAM + index * 4;
    o[0] = (uint16_t)(y & 0xFF);                 /* square shape, 4bpp */
    o[1] = (uint16_t)((x & 0x1FF) | (1u << 14)); /* 16 x 16 */
    o[2] = (uint16_t)(tile | (palette << 12));
}

static void setup(void) {
    REG16(DISPCNT) = 0x0080; /* forced blank while loading */

    BG_PALETTE[0] = rgb(0, 0, 0);
    BG_PALETTE[1] = rgb(12, 20, 31); /* sky */
    BG_PALETTE[2] = rgb(4, 20, 6);   /* grass */
    BG_PALETTE[3] = rgb(8, 26, 8);
    BG_PALETTE[4] = rgb(20, 8, 4); /* brick */
    BG_PALETTE[5] = rgb(26, 22, 18);
    BG_PALETTE[6] = rgb(31, 31, 31); /* cloud */

    OBJ_PALETTE[1] = rgb(31, 26, 0); /* player palette 0 */
    OBJ_PALETTE[2] = rgb(0, 0, 0);
    OBJ_PALETTE[3] = rgb(31, 31, 8); /* coins */
    OBJ_PALETTE[4] = rgb(31, 31, 31);

    for (uint32_t k = 0; k < 5; ++k) put_tile(BG_TILES + k * 8, k, 0, 0);
    /* 16 x 16 sprites in 1D mapping: four tiles each, row by row. */
    for (uint32_t q = 0; q < 4; ++q) {
        int ox = (int)(q & 1) * 8, oy = (int)(q >> 1) * 8;
        put_tile(OBJ_TILES + q * 8, 5, ox, oy);
        put_tile(OBJ_TILES + (4 + q) * 8, 6, ox, oy);
    }

    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            uint16_t t = y < 12 ? 1 : (y == 12 ? 2 : (((x * 3 + y) & 7) == 0 ? 3 : 2));
            BG0_MAP[y * 32 + x] = t;
            BG1_MAP[y * 32 + x] = ((y == 3 && (x & 7) < 3) || (y == 6 && ((x + 4) & 15) < 2)) ? 4 : 0;
        }
    }
    REG16(BG0CNT) = (28 << 8) | 1; /* priority 1 */
    REG16(BG1CNT) = (30 << 8) | 0; /* priority 0 */

    for (uint32_t i = 0; i < 128; ++i) OAM[i * 4] = 0x0200; /* hidden */

    REG16(SOUNDCNT_X) = 0x0080;
    REG16(SOUNDCNT_L) = 0x3377; /* channels 1 and 2 on both sides, volume 7 */
    REG16(SOUNDCNT_H) = 0x0002;
    REG16(SOUND1CNT_L) = 0x0008;

    STATE->frame = 0;
    STATE->player_x = 112;
    STATE->player_y = 72;
    STATE->scroll = 0;
    STATE->scrolling = 1;
    STATE->muted = 0;
    STATE->colour = 0;
    STATE->note = 0;
    STATE->keys_prev = 0;
    STATE->beat = 0;

    REG16(DISPSTAT) = 0x0008; /* VBlank interrupt */
    REG16(IE) = 0x0001;
    REG16(IME) = 1;
    REG16(DISPCNT) = 0x1340; /* mode 0, BG0, BG1, sprites, 1D sprite tiles */
}

static void play(volatile struct demo_state* s) {
    if (s->beat != 0) {
        s->beat--;
        return;
    }
    s->beat = 9;
    uint32_t n = s->note++ & 31;
    if (s->muted) return;
    if (kMelody[n]) {
        REG16(SOUND1CNT_H) = 0xB280; /* volume 11, decay, 50 % duty */
        REG16(SOUND1CNT_X) = (uint16_t)(kMelody[n] | 0x8000);
    }
    if ((n & 3) == 0) {
        REG16(SOUND2CNT_L) = 0x8340; /* volume 8, slow decay, 25 % duty */
        REG16(SOUND2CNT_H) = (uint16_t)(kBass[(n >> 2) & 7] | 0x8000);
    }
}

static void frame(volatile struct demo_state* s) {
    uint32_t keys = ~REG16(KEYINPUT) & 0x3FF;
    uint32_t pressed = keys & ~s->keys_prev;
    s->keys_prev = keys;

    if (keys & KEY_RIGHT) s->player_x += 2;
    if (keys & KEY_LEFT) s->player_x -= 2;
    if (keys & KEY_DOWN) s->player_y += 2;
    if (keys & KEY_UP) s->player_y -= 2;
    if (s->player_x < 0) s->player_x = 0;
    if (s->player_x > 224) s->player_x = 224;
    if (s->player_y < 0) s->player_y = 0;
    if (s->player_y > 144) s->player_y = 144;
    if (pressed & KEY_A) {
        static const uint16_t kColours[4] = {0x035F, 0x7C1F, 0x7FE0, 0x03E0};
        s->colour = (s->colour + 1) & 3;
        OBJ_PALETTE[1] = kColours[s->colour];
    }
    if (pressed & KEY_B) s->scrolling ^= 1;
    if (pressed & KEY_START) {
        s->muted ^= 1;
        if (s->muted)
            REG16(SOUNDCNT_L) = 0x0077;
        else
            REG16(SOUNDCNT_L) = 0x3377;
    }

    if (s->scrolling) s->scroll++;
    REG16(BG0HOFS) = (uint16_t)(s->scroll & 0x1FF);
    REG16(BG1HOFS) = (uint16_t)((s->scroll >> 1) & 0x1FF);

    set_sprite(0, s->player_x, s->player_y, 0, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        int32_t x = (int32_t)(40 + i * 48 - (s->scroll & 0xFF)) & 0xFF;
        int32_t y = 110 + kSine[(s->frame / 2 + i * 4) & 15];
        set_sprite(1 + i, x, y, 4, 0);
    }
    play(s);
    s->frame++;
}

static void vblank_wait(void) {
    __asm__ volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "memory");
}

void demo_main(void) {
    setup();
    for (;;) {
        vblank_wait();
        frame(STATE);
    }
}
