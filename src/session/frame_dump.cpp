/*
 * Builds a whole PNG or BMP file in memory from packed RGB24 pixels, then hands the finished bytes
 * to write_dump, so the path is not touched before encoding is done. For PNG the layers nest: rows
 * gain a filter byte, the rows become a zlib stream, and the stream becomes a checksummed chunk.
 * PNG helpers append big-endian numbers; BMP helpers store little-endian ones at fixed offsets.
 */
#include "session/frame_dump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace tarnwick {

namespace {

// A file goes through a flushed temporary and a rename. A pipe or a device
// named as the dump (/dev/stdout) is written straight into: a rename would
// put a file in its place.
bool write_dump(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    struct stat st {};
    // stat follows links, so a link to a device counts as the device. A name that does not exist
    // yet, or a folder, takes the durable path below.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const int fd = open_output_file(path);
        int why = fd < 0 ? errno : 0;
        size_t done = 0;
        while (why == 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A write that returns 0 counts as a full disk, because retrying it could loop
            // forever; a short write just moves done forward.
            if (n <= 0) why = n < 0 ? errno : ENOSPC;
            if (n > 0) done += static_cast<size_t>(n);
        }
        if (fd >= 0 && ::close(fd) != 0 && why == 0) why = errno;
        if (why != 0 && error) *error = std::strerror(why);
        return why == 0;
    }
    DurableWriteOptions options;
    // A dump named through a link lands where the link points, as it always did.
    options.through_symlink = true;
    const DurableWriteResult written = write_file_durably(path, bytes.data(), bytes.size(), options);
    if (!written.ok() && error) *error = written.reason();
    return written.ok();
}

// The CRC of PNG chunks and zlib, bit by bit: the dump is not hot enough to
// need a table.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t n) {
    // Takes and returns the raw register: put_chunk supplies the all-ones start and the final
    // inversion. The mask is all ones when the low bit is set and zero otherwise, which replaces a
    // branch.
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    // The length counts the data alone, while the checksum covers type and data, so IEND with no
    // data still gets a CRC over its four letters.
    put_be32(out, static_cast<uint32_t>(data.size()));
    size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = crc32_update(0xFFFFFFFFu, out.data() + type_at, 4 + data.size());
    put_be32(out, crc ^ 0xFFFFFFFFu);
}

void put_le16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> encode_png(const uint8_t* rgb, uint32_t width, uint32_t height) {
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> filtered;
    filtered.reserve(static_cast<size_t>(height) * (row + 1));
    for (uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);  // filter type none
        filtered.insert(filtered.end(), rgb + y * row, rgb + (y + 1) * row);
    }

    // Adler-32 runs over the filtered bytes, filter bytes included, since that is what a reader
    // gets after inflating.
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t b : filtered) {
        s1 = (s1 + b) % 65521u;
        s2 = (s2 + s1) % 65521u;
    }

    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block's length field has 16 bits. A 240 by 160 picture filters to 160 * 721 =
        // 115360 bytes, which makes blocks of 65535 and 49825, the second marked last. An empty
        // picture still passes once, because the stream needs a final block.
        size_t len = std::min<size_t>(65535, filtered.size() - pos);
        bool last = pos + len == filtered.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), filtered.begin() + static_cast<std::ptrdiff_t>(pos),
                 filtered.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < filtered.size());
    put_be32(z, (s2 << 16) | s1);

    std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

bool write_png(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
               std::string* error) {
    return write_dump(path, encode_png(rgb, width, height), error);
}

bool write_bmp(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
               std::string* error) {
    // Rounds up to a multiple of four: width 3 gives 9 bytes padded to 12, width 240 stays at 720.
    const uint32_t row_size = (width * 3 + 3) & ~3u;
    const uint32_t image_size = row_size * height;
    std::vector<uint8_t> file(54 + static_cast<size_t>(image_size), 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put_le32(h + 2, 54 + image_size);
    put_le32(h + 10, 54);
    put_le32(h + 14, 40);
    put_le32(h + 18, width);
    put_le32(h + 22, height);
    put_le16(h + 26, 1);
    put_le16(h + 28, 24);
    put_le32(h + 34, image_size);
    put_le32(h + 38, 2835);
    put_le32(h + 42, 2835);
    // Rows bottom-up, blue first, each padded to four bytes (the padding
    // stays zero).
    uint8_t* line = h + 54;
    // Testing before the decrement lets the unsigned y reach row 0 and stop, and a height of 0
    // writes no rows.
    for (uint32_t y = height; y-- > 0; line += row_size) {
        const uint8_t* src = rgb + static_cast<size_t>(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            line[x * 3 + 0] = src[x * 3 + 2];
            line[x * 3 + 1] = src[x * 3 + 1];
            line[x * 3 + 2] = src[x * 3 + 0];
        }
    }
    return write_dump(path, file, error);
}

}  // namespace tarnwick
