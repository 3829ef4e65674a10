#include "selfheal/overlay_emitter.h"

#include <unordered_set>

#include "selfheal/function_finder.h"

namespace tarnwick {

std::string emit_overlay_c(uint32_t pc, bool thumb, const uint8_t* image, uint64_t size, uint32_t base,
                           uint32_t* out_end) {
    const CpuMode mode = thumb ? CpuMode::Thumb : CpuMode::Arm;
    FunctionFinder finder(image, size, base);
    FunctionSeed seed;
    seed.addr = pc;
    seed.mode = mode;
    finder.add_seed(seed);
    finder.run(256);

    const Function* fn = nullptr;
    for (const Function& f : finder.functions) {
        if (f.entry == pc && f.mode == mode) {
            fn = &f;
            break;
        }
    }
    if (!fn) return std::string();
    // The functions found right after it come along, so that falling
    // through and branching between them stays in the library.
    const std::vector<const Function*> parts = overlay_parts(finder.functions, *fn, kOverlayJoinBytes);
    const uint32_t end = parts.back()->end;
    if (out_end) *out_end = end;

    // Every call and every branch out of the functions goes through
    // dispatch; each function starts with the mod entry hook.
    std::unordered_set<uint64_t> hook_keys;
    for (const Function* part : parts) hook_keys.insert(function_key(part->entry, mode));
    const std::string body =
        overlay_body_with_local_state(emit_joined_body_str(parts, image, size, base, &hook_keys));

    std::string out;
    out.reserve(body.size() + 1024);
    out += "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n";
    appendf(out, "// function 0x%08X mode=%s end=0x%08X\n", pc, thumb ? "thumb" : "arm", end);
    // Angle brackets: only the toolchain folder given with -I supplies the
    // contract header, never a file beside the source in the cache.
    out += "#include <overlay_runtime_arm.h>\n\n";
    out +=
        "#ifdef _WIN32\n#define OVL_DLLEXPORT __declspec(dllexport)\n#else\n#define OVL_DLLEXPORT "
        "__attribute__((visibility(\"default\")))\n#endif\n#ifdef __cplusplus\n#define OVL_EXPORT extern "
        "\"C\" "
        "OVL_DLLEXPORT\n#else\n#define OVL_EXPORT OVL_DLLEXPORT\n#endif\n\n";
    out += "const GbaOverlayCallbacks* g_ovl = 0;\n";
    appendf(out, "OVL_EXPORT uint32_t overlay_abi(void) { return %uu; }\n", kOverlayAbi);
    out +=
        "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) {\n    g_ovl = cb;\n    "
        "overlay_bind(cb);\n}\n\n";
    appendf(out, "OVL_EXPORT void func_%08X(void) {\n", pc);
    out += body;
    out += "}\n";
    return out;
}

}  // namespace tarnwick
