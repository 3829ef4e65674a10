// Module battle_turn in the project's manifest: its rows per segment and
// per routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// First entry of the module, which is also the address of thunk 0. Together with kSegmentEnd it
// forms a half-open range: a row at 0x080C9000 counts, a row at 0x080D4010 does not.
constexpr uint32_t kSegment = 0x080C9000;
// Serves as the end of segment 7, of the fifth effect routine and of the module's row stretch, so
// those three move together if the boundary moves. The targets in kCrossBranches lie beyond it,
// the lowest being 0x080D4046.
constexpr uint32_t kSegmentEnd = 0x080D4010;  // battle_vfx's code starts here

// The manifest's fragment lists, each the module's rows of its stretch one by one.
const std::vector<std::vector<uint32_t>> kListedRows = {
    {0x080C9000, 0x080C9008, 0x080C9010, 0x080C9018, 0x080C9020, 0x080C9028, 0x080C9030, 0x080C9038,
     0x080C9040, 0x080C9048, 0x080C90AC, 0x080C90D4, 0x080C90DC, 0x080C90E4, 0x080C911C, 0x080C9138,
     0x080C9182, 0x080C91A4},
    {0x080CA1FC, 0x080CA238, 0x080CA23A, 0x080CA240, 0x080CA250, 0x080CA268, 0x080CA27A, 0x080CA284,
     0x080CA286, 0x080CA28A, 0x080CA298, 0x080CA2B6, 0x080CA2C4},
    {0x080CA2CE, 0x080CA2D2, 0x080CA2DA, 0x080CA2FA, 0x080CA308, 0x080CA318, 0x080CA328, 0x080CA34A},
    {0x080CA60C, 0x080CA646, 0x080CA650, 0x080CA656, 0x080CA668, 0x080CA674, 0x080CA6AC, 0x080CA6B2,
     0x080CA6B4, 0x080CA6C4, 0x080CA6F4, 0x080CA6F8, 0x080CA6FC, 0x080CA700, 0x080CA704, 0x080CA708,
     0x080CA70A, 0x080CA70E, 0x080CA71C},
    {0x080CA72C, 0x080CA73C, 0x080CA74A, 0x080CA758, 0x080CA768, 0x080CA784, 0x080CA792, 0x080CA7BC,
     0x080CA7D0, 0x080CA7DC, 0x080CA7E8, 0x080CA81A, 0x080CA838, 0x080CA844, 0x080CA850, 0x080CA85A,
     0x080CA86C, 0x080CA878, 0x080CA888, 0x080CA890, 0x080CA894, 0x080CA89E, 0x080CA8AA, 0x080CA8AE,
     0x080CA8BE, 0x080CA8EE, 0x080CA90A, 0x080CA920, 0x080CA92E, 0x080CA95A},
    {0x080CA978, 0x080CA996, 0x080CA9A4, 0x080CA9AC, 0x080CA9B2, 0x080CA9CE, 0x080CAA06, 0x080CAA64,
     0x080CAA74, 0x080CAAAA},
    {0x080CAAB0, 0x080CAAC2, 0x080CAACA, 0x080CAAD6, 0x080CAAD8, 0x080CAADE, 0x080CAAE4,
     0x080CAB10, 0x080CAB1E, 0x080CAB26, 0x080CAB2A, 0x080CAB40, 0x080CAB5E, 0x080CAB68,
     0x080CAB76, 0x080CAB88, 0x080CAB9A, 0x080CABAA, 0x080CABB2, 0x080CABD4, 0x080CABDE},
    {0x080CABE4, 0x080CABEE, 0x080CABFA, 0x080CABFE, 0x080CAC04, 0x080CAC0C, 0x080CAC10, 0x080CAC30,
     0x080CAC66, 0x080CAC6C, 0x080CAC80, 0x080CAC9C},
    {0x080CACA2, 0x080CACB2, 0x080CACBC, 0x080CACD2, 0x080CACF4, 0x080CAD20, 0x080CAD26, 0x080CAD30,
     0x080CAD3E, 0x080CAD50, 0x080CAD72, 0x080CAD7A, 0x080CADA8, 0x080CADB0, 0x080CADCC, 0x080CADD6,
     0x080CADD8, 0x080CADFA},
    {0x080CAE9C, 0x080CAEA0, 0x080CAEA8, 0x080CAEB8, 0x080CAECC, 0x080CAEDE, 0x080CAEE8, 0x080CAF04,
     0x080CAF10, 0x080CAF46, 0x080CAF50, 0x080CAF56},
    {0x080CAF64, 0x080CAF7E, 0x080CAF9A, 0x080CAFB6, 0x080CAFC2, 0x080CAFD0, 0x080CAFF8, 0x080CB002,
     0x080CB058},
    {0x080CB066, 0x080CB0B8, 0x080CB0C6, 0x080CB0D6, 0x080CB102, 0x080CB108, 0x080CB114},
    {0x080CB120, 0x080CB126, 0x080CB12C, 0x080CB142, 0x080CB144, 0x080CB14C, 0x080CB150, 0x080CB15E,
     0x080CB17A, 0x080CB180, 0x080CB184},
    {0x080CB1A4, 0x080CB1CE, 0x080CB1DA, 0x080CB1EA, 0x080CB208, 0x080CB212, 0x080CB220, 0x080CB23A,
     0x080CB250, 0x080CB25C, 0x080CB26A, 0x080CB272, 0x080CB27E, 0x080CB286, 0x080CB2A8},
    {0x080CB2C4, 0x080CB2D0, 0x080CB2D8, 0x080CB2F0, 0x080CB314, 0x080CB332, 0x080CB360,
     0x080CB36C, 0x080CB370, 0x080CB378, 0x080CB38E, 0x080CB3B6, 0x080CB3CA, 0x080CB3D6,
     0x080CB3E8, 0x080CB40C, 0x080CB414, 0x080CB440, 0x080CB44C, 0x080CB458, 0x080CB460,
     0x080CB46E, 0x080CB476, 0x080CB484, 0x080CB49C, 0x080CB4A2, 0x080CB4A8, 0x080CB4AC},
    {0x080CB4EC, 0x080CB516, 0x080CB532, 0x080CB544, 0x080CB568, 0x080CB572, 0x080CB58C,
     0x080CB59C, 0x080CB5B2, 0x080CB5B6, 0x080CB5BC, 0x080CB5C8, 0x080CB5DA, 0x080CB5E2,
     0x080CB5EA, 0x080CB5F2, 0x080CB5FA, 0x080CB614, 0x080CB616, 0x080CB618, 0x080CB63E},
    {0x080CB642, 0x080CB65C, 0x080CB684, 0x080CB68E, 0x080CB696, 0x080CB6A0, 0x080CB6C4,
     0x080CB6F0, 0x080CB70A, 0x080CB73E, 0x080CB774, 0x080CB78C, 0x080CB794, 0x080CB798,
     0x080CB7A6, 0x080CB7B2, 0x080CB7B8, 0x080CB7BE, 0x080CB7C4, 0x080CB7C8},
    {0x080CB7F8, 0x080CB812, 0x080CB81E, 0x080CB828, 0x080CB83C, 0x080CB866, 0x080CB872, 0x080CB8AC,
     0x080CB8B2, 0x080CB8B8, 0x080CB8BC, 0x080CB8C0, 0x080CB8CC, 0x080CB8CE, 0x080CB8D2, 0x080CB8E0,
     0x080CB8E6, 0x080CB8EE, 0x080CB8F8, 0x080CB930, 0x080CB93E, 0x080CB95A, 0x080CB966, 0x080CB96C},
    {0x080CB982, 0x080CB98E, 0x080CB9B2, 0x080CB9D0, 0x080CBA08, 0x080CBA1E, 0x080CBA3A, 0x080CBA5E,
     0x080CBA66, 0x080CBA6E, 0x080CBA96, 0x080CBA9C, 0x080CBAAC, 0x080CBAD6, 0x080CBAEE},
    {0x080CBAF4, 0x080CBAFE, 0x080CBB02, 0x080CBB0A, 0x080CBB14, 0x080CBB20, 0x080CBB2E, 0x080CBB5E,
     0x080CBB94, 0x080CBB96, 0x080CBBAA, 0x080CBBB8, 0x080CBBC4, 0x080CBBCA, 0x080CBBD0, 0x080CBBD4,
     0x080CBBDA, 0x080CBBE0, 0x080CBBE6},
    {0x080CBC0C, 0x080CBC26, 0x080CBC32, 0x080CBC3C, 0x080CBC54, 0x080CBC72, 0x080CBC84},
    {0x080CC5D8, 0x080CC5F2, 0x080CC5FE, 0x080CC608, 0x080CC618, 0x080CC640, 0x080CC64C, 0x080CC684,
     0x080CC68A, 0x080CC690, 0x080CC694, 0x080CC698, 0x080CC6A8, 0x080CC6AA, 0x080CC6AE, 0x080CC6BC,
     0x080CC6C0, 0x080CC6CA, 0x080CC6D4, 0x080CC6F4, 0x080CC6F8, 0x080CC702, 0x080CC736, 0x080CC746,
     0x080CC754, 0x080CC75E, 0x080CC76A, 0x080CC78A, 0x080CC796, 0x080CC7B0, 0x080CC7E4, 0x080CC7F2,
     0x080CC816, 0x080CC822, 0x080CC828, 0x080CC830, 0x080CC846, 0x080CC86C, 0x080CC874, 0x080CC878,
     0x080CC886, 0x080CC89C, 0x080CC8AC, 0x080CC8BE, 0x080CC8DC, 0x080CC8E8, 0x080CC8F0, 0x080CC8F4,
     0x080CC906, 0x080CC90E, 0x080CC914, 0x080CC91A, 0x080CC91E, 0x080CC924, 0x080CC92A, 0x080CC930},
    {0x080CC960, 0x080CC990, 0x080CC994, 0x080CC9A6, 0x080CC9AE, 0x080CC9B6, 0x080CC9C8, 0x080CC9D8,
     0x080CC9E0, 0x080CC9F2, 0x080CC9FA, 0x080CCA02, 0x080CCA0A, 0x080CCA1E, 0x080CCA3E, 0x080CCA64,
     0x080CCA88, 0x080CCA9C, 0x080CCAAE},
    {0x080CCAEC, 0x080CCAF8, 0x080CCB04, 0x080CCB0A, 0x080CCB40, 0x080CCB44, 0x080CCB68, 0x080CCB6C,
     0x080CCB70, 0x080CCB72, 0x080CCB76, 0x080CCB84, 0x080CCBA8, 0x080CCBB2},
    {0x080CCBDC, 0x080CCBE4, 0x080CCBEA, 0x080CCBF6, 0x080CCBFC, 0x080CCC02, 0x080CCC08},
    {0x080CCC20, 0x080CCC28, 0x080CCC2C, 0x080CCC34, 0x080CCC38, 0x080CCC60, 0x080CCC8C, 0x080CCC98,
     0x080CCC9C, 0x080CCCAC, 0x080CCCB8, 0x080CCCC4, 0x080CCCD2, 0x080CCCEE, 0x080CCCFC, 0x080CCD0E,
     0x080CCD1C, 0x080CCD20, 0x080CCD36, 0x080CCD40, 0x080CCD48, 0x080CCD50, 0x080CCD8C, 0x080CCD8E,
     0x080CCDC2, 0x080CCDD2, 0x080CCDDE, 0x080CCDE0, 0x080CCDE6, 0x080CCDFA, 0x080CCE02, 0x080CCE1E,
     0x080CCE30, 0x080CCE38, 0x080CCE3C, 0x080CCE4A, 0x080CCE54, 0x080CCE5A, 0x080CCE60, 0x080CCE64},
    {0x080CCEBC, 0x080CCEE6, 0x080CCF04, 0x080CCF16, 0x080CCF3C, 0x080CCF56, 0x080CCF72, 0x080CCF78,
     0x080CCF84, 0x080CCF94, 0x080CCFC8, 0x080CCFD8, 0x080CCFEE, 0x080CCFF4, 0x080CD004, 0x080CD01A,
     0x080CD020, 0x080CD030, 0x080CD046, 0x080CD04C, 0x080CD05C, 0x080CD072, 0x080CD078, 0x080CD084,
     0x080CD092, 0x080CD0AC, 0x080CD0BA, 0x080CD0BE, 0x080CD0CC, 0x080CD0D8, 0x080CD0DE, 0x080CD0E2},
    {0x080CD104, 0x080CD130, 0x080CD134, 0x080CD14C, 0x080CD15E, 0x080CD162, 0x080CD178,
     0x080CD182, 0x080CD19A, 0x080CD1A6, 0x080CD1B6, 0x080CD1C0, 0x080CD1CA, 0x080CD1E6,
     0x080CD1EA, 0x080CD200, 0x080CD20A, 0x080CD222, 0x080CD22E, 0x080CD23E, 0x080CD244},
    {0x080CD260, 0x080CD298, 0x080CD2A6, 0x080CD2A8, 0x080CD2B6, 0x080CD2C8, 0x080CD2CA, 0x080CD2E0,
     0x080CD2E2, 0x080CD2EE, 0x080CD2F0, 0x080CD302, 0x080CD304, 0x080CD316, 0x080CD326, 0x080CD32E},
    {0x080CD52C, 0x080CD546, 0x080CD570, 0x080CD572},
    {0x080CD594, 0x080CD5C0, 0x080CD5CC, 0x080CD61C, 0x080CD62E, 0x080CD63E, 0x080CD656,
     0x080CD680, 0x080CD688, 0x080CD6D8, 0x080CD6E6, 0x080CD6F2, 0x080CD758, 0x080CD794,
     0x080CD7B2, 0x080CD7CC, 0x080CD7D4, 0x080CD810, 0x080CD81A, 0x080CD83A},
    {0x080CD86C, 0x080CD898, 0x080CD8A4, 0x080CD8F4, 0x080CD906, 0x080CD916, 0x080CD930,
     0x080CD95A, 0x080CD962, 0x080CD9B4, 0x080CD9C2, 0x080CD9CE, 0x080CDA34, 0x080CDA70,
     0x080CDA8E, 0x080CDA96, 0x080CDAAE, 0x080CDAB6, 0x080CDAF2, 0x080CDAFC, 0x080CDB02},
    {0x080CDB24, 0x080CDB32, 0x080CDB4C, 0x080CDB64, 0x080CDB94},
    {0x080CDB32, 0x080CDB4C, 0x080CDB64, 0x080CDB94},
    {0x080CDBC0, 0x080CDBD4, 0x080CDC00, 0x080CDC06, 0x080CDC50, 0x080CDC6E, 0x080CDC7C, 0x080CDC8C,
     0x080CDC92, 0x080CDCB0, 0x080CDCBA, 0x080CDCC2, 0x080CDCF6, 0x080CDCFE},
    {0x080CDD14, 0x080CDD2C, 0x080CDD32, 0x080CDD42, 0x080CDD48},
    {0x080CDD58, 0x080CDD6E, 0x080CDD7E, 0x080CDD92, 0x080CDDA2, 0x080CDDB2, 0x080CDDB8, 0x080CDDE4,
     0x080CDDE8, 0x080CDE50, 0x080CDE66, 0x080CDE70, 0x080CDE76, 0x080CDE84},
    {0x080CDE90, 0x080CDEBE, 0x080CDEC4, 0x080CDECA, 0x080CDED0, 0x080CDED8, 0x080CDEE0, 0x080CDEFA,
     0x080CDF08, 0x080CDF0E, 0x080CDF12, 0x080CDF28, 0x080CDF4E, 0x080CDF62, 0x080CDF64, 0x080CDF6C,
     0x080CDF74, 0x080CDF90, 0x080CDF92, 0x080CDF9C, 0x080CDFA8, 0x080CDFAE, 0x080CDFB8, 0x080CDFBC,
     0x080CDFCE, 0x080CDFF4, 0x080CE008, 0x080CE00A, 0x080CE012, 0x080CE018},
    {0x080CE034, 0x080CE060, 0x080CE066, 0x080CE06C, 0x080CE072, 0x080CE082, 0x080CE08C, 0x080CE09C,
     0x080CE0AE, 0x080CE0D4, 0x080CE0E0, 0x080CE0FA, 0x080CE108, 0x080CE11E, 0x080CE130, 0x080CE138,
     0x080CE142, 0x080CE14C, 0x080CE15A, 0x080CE164, 0x080CE188, 0x080CE1A0, 0x080CE1AA, 0x080CE1BA,
     0x080CE1E2, 0x080CE1EC, 0x080CE222, 0x080CE22A, 0x080CE23A, 0x080CE246, 0x080CE256, 0x080CE260,
     0x080CE276, 0x080CE27E, 0x080CE2BC, 0x080CE2C8, 0x080CE2E6, 0x080CE2F0, 0x080CE302, 0x080CE306,
     0x080CE30E, 0x080CE32A, 0x080CE33A, 0x080CE34A, 0x080CE370, 0x080CE37E, 0x080CE392, 0x080CE398,
     0x080CE3C0, 0x080CE3D0, 0x080CE434, 0x080CE444, 0x080CE47A, 0x080CE490, 0x080CE494, 0x080CE4A4,
     0x080CE4B0, 0x080CE4B6, 0x080CE4BC, 0x080CE4C2, 0x080CE4C6},
    {0x080CE4E8, 0x080CE512, 0x080CE518, 0x080CE52A, 0x080CE532, 0x080CE538, 0x080CE546, 0x080CE556,
     0x080CE56C, 0x080CE57E, 0x080CE598, 0x080CE59C, 0x080CE5A2, 0x080CE5AE, 0x080CE5BA, 0x080CE5D6,
     0x080CE5EE, 0x080CE600, 0x080CE618, 0x080CE620, 0x080CE640, 0x080CE646, 0x080CE64E, 0x080CE666,
     0x080CE678, 0x080CE68C, 0x080CE69A, 0x080CE6A0, 0x080CE6A8, 0x080CE6BE, 0x080CE6CE, 0x080CE6EC,
     0x080CE700, 0x080CE732, 0x080CE742, 0x080CE754, 0x080CE774, 0x080CE77E, 0x080CE78C, 0x080CE79A,
     0x080CE7A6, 0x080CE7AE, 0x080CE7D0, 0x080CE7D4, 0x080CE7E2, 0x080CE7FA, 0x080CE800, 0x080CE806,
     0x080CE80C, 0x080CE812, 0x080CE816},
    {0x080CE85C, 0x080CE886, 0x080CE892, 0x080CE8A4, 0x080CE8AC, 0x080CE8BC, 0x080CE8E0, 0x080CE8EA,
     0x080CE900, 0x080CE918, 0x080CE930, 0x080CE934, 0x080CE94C, 0x080CE96C, 0x080CE974, 0x080CE98C,
     0x080CE992, 0x080CE998, 0x080CE9AE, 0x080CE9B2, 0x080CE9BC, 0x080CE9D6, 0x080CE9E4, 0x080CEA10,
     0x080CEA2A, 0x080CEA32, 0x080CEA38, 0x080CEA4C, 0x080CEA5E, 0x080CEA72, 0x080CEA92, 0x080CEA9E,
     0x080CEAB8, 0x080CEAC6, 0x080CEADC, 0x080CEAE2, 0x080CEAE8, 0x080CEAEE, 0x080CEAF4, 0x080CEAF8},
    {0x080CEB30, 0x080CEB38, 0x080CEB3C, 0x080CEB44, 0x080CEB48, 0x080CEB50},
    {0x080CEB54, 0x080CEB84, 0x080CEB8A, 0x080CEB90, 0x080CEB9A, 0x080CEBA4, 0x080CEBA6, 0x080CEBAA,
     0x080CEBB8, 0x080CEBC6, 0x080CEBD2, 0x080CEBF2, 0x080CEBFE, 0x080CEC08, 0x080CEC10, 0x080CEC20,
     0x080CEC2E, 0x080CEC3C, 0x080CEC6C, 0x080CEC78, 0x080CEC92, 0x080CEC98, 0x080CECBC, 0x080CECC2,
     0x080CECD4, 0x080CECD6, 0x080CECDC, 0x080CECE0, 0x080CECE8, 0x080CECF8, 0x080CED00, 0x080CED28,
     0x080CED34, 0x080CED42, 0x080CED50, 0x080CED6E, 0x080CEDA4, 0x080CEDAA, 0x080CEDCC, 0x080CEDF0,
     0x080CEE0C, 0x080CEE1C, 0x080CEE3E, 0x080CEE48, 0x080CEE9E, 0x080CEEA0, 0x080CEEAC, 0x080CEEDC,
     0x080CEEE0, 0x080CEEEE, 0x080CEF14, 0x080CEF1A, 0x080CEF20, 0x080CEF26, 0x080CEF2C, 0x080CEF30},
    {0x080CEF64, 0x080CEF7E, 0x080CEF96, 0x080CEFA6, 0x080CEFBE, 0x080CEFC2},
    {0x080CEFD4, 0x080CEFDC, 0x080CEFE0, 0x080CEFE8, 0x080CEFEC, 0x080CEFF4, 0x080CEFF8, 0x080CF020,
     0x080CF026, 0x080CF038, 0x080CF040, 0x080CF046, 0x080CF054, 0x080CF060, 0x080CF06E, 0x080CF080,
     0x080CF0BC, 0x080CF0D0, 0x080CF0D4, 0x080CF0E8, 0x080CF10C, 0x080CF114, 0x080CF134, 0x080CF140,
     0x080CF14A, 0x080CF154, 0x080CF156, 0x080CF15E, 0x080CF164, 0x080CF188, 0x080CF18A, 0x080CF1A4,
     0x080CF1AE, 0x080CF1BE, 0x080CF1CA, 0x080CF1D6, 0x080CF202, 0x080CF226, 0x080CF234, 0x080CF236,
     0x080CF23E, 0x080CF242, 0x080CF252, 0x080CF25C, 0x080CF262, 0x080CF268, 0x080CF26C},
    {0x080CF2A0, 0x080CF2A8, 0x080CF2AC, 0x080CF2B4},
    {0x080CF2B8, 0x080CF2E2, 0x080CF300, 0x080CF306, 0x080CF318, 0x080CF320, 0x080CF326, 0x080CF334,
     0x080CF340, 0x080CF348, 0x080CF34A, 0x080CF34E, 0x080CF35E, 0x080CF36A, 0x080CF370, 0x080CF37E,
     0x080CF38C, 0x080CF3BE, 0x080CF3F8, 0x080CF408, 0x080CF42C, 0x080CF444, 0x080CF44A, 0x080CF45C,
     0x080CF468, 0x080CF480, 0x080CF49C, 0x080CF4B4, 0x080CF4C4, 0x080CF4DE, 0x080CF4F8, 0x080CF4FE,
     0x080CF504, 0x080CF514, 0x080CF52C, 0x080CF546, 0x080CF550, 0x080CF560, 0x080CF56C, 0x080CF574,
     0x080CF586, 0x080CF596, 0x080CF5B6, 0x080CF5C6, 0x080CF5FC, 0x080CF600, 0x080CF618, 0x080CF642,
     0x080CF650, 0x080CF65C, 0x080CF678, 0x080CF68A, 0x080CF692, 0x080CF6A2, 0x080CF6B0, 0x080CF6B6,
     0x080CF6C0, 0x080CF6DE, 0x080CF700, 0x080CF702, 0x080CF71A, 0x080CF736, 0x080CF750, 0x080CF758,
     0x080CF762, 0x080CF790, 0x080CF7B4, 0x080CF7C6, 0x080CF7DC, 0x080CF7F2, 0x080CF7FC, 0x080CF81A,
     0x080CF820, 0x080CF826, 0x080CF834, 0x080CF84C, 0x080CF852, 0x080CF856},
    {0x080CF88C, 0x080CF894, 0x080CF898, 0x080CF8A0, 0x080CF8A4, 0x080CF8AC, 0x080CF8B0, 0x080CF8B8,
     0x080CF8BC, 0x080CF8C4, 0x080CF8C8, 0x080CF8D0, 0x080CF8D4, 0x080CF8DC, 0x080CF8E0, 0x080CF914,
     0x080CF922, 0x080CF934, 0x080CF93C, 0x080CF942, 0x080CF950, 0x080CF970, 0x080CF97E, 0x080CF988,
     0x080CF992, 0x080CF99C, 0x080CF9AC, 0x080CF9B6, 0x080CF9B8, 0x080CF9BC, 0x080CF9CC, 0x080CF9DA,
     0x080CF9F2, 0x080CFA0C, 0x080CFA1C, 0x080CFA28, 0x080CFA70, 0x080CFA7E, 0x080CFAA2, 0x080CFAC6,
     0x080CFAD4, 0x080CFAE4, 0x080CFAF4, 0x080CFB1A, 0x080CFB2A, 0x080CFB34, 0x080CFB38, 0x080CFB46,
     0x080CFB62, 0x080CFB7A, 0x080CFB86, 0x080CFB8E, 0x080CFB9A, 0x080CFBA0, 0x080CFBA4, 0x080CFBAC,
     0x080CFBBE, 0x080CFBC6, 0x080CFBD0, 0x080CFBF6, 0x080CFBFC, 0x080CFC06, 0x080CFC12, 0x080CFC1A,
     0x080CFC24, 0x080CFC4C, 0x080CFC88, 0x080CFCA6, 0x080CFCB6, 0x080CFCD6, 0x080CFCEA, 0x080CFD14,
     0x080CFD24, 0x080CFD2E, 0x080CFD32, 0x080CFD40, 0x080CFD4E, 0x080CFD56, 0x080CFD64, 0x080CFD88,
     0x080CFD94, 0x080CFDAA, 0x080CFDC4, 0x080CFDEC, 0x080CFDEE, 0x080CFDF8, 0x080CFE04, 0x080CFE12,
     0x080CFE44, 0x080CFE5A, 0x080CFE5C, 0x080CFE66, 0x080CFE6E, 0x080CFE86, 0x080CFE8A, 0x080CFE98,
     0x080CFEA6, 0x080CFEAC, 0x080CFEB2, 0x080CFEB8, 0x080CFEBC},
    {0x080CFEF4, 0x080CFF22, 0x080CFF34, 0x080CFF44, 0x080CFF4E, 0x080CFF54, 0x080CFF84, 0x080CFF88,
     0x080CFF98, 0x080CFFAA, 0x080CFFC0, 0x080CFFDA, 0x080CFFEC, 0x080CFFF2, 0x080D0002, 0x080D000C,
     0x080D001E, 0x080D003A, 0x080D0050, 0x080D0056, 0x080D0060, 0x080D0070, 0x080D0086, 0x080D00B8,
     0x080D00BC, 0x080D00C6, 0x080D00D6, 0x080D0110, 0x080D0112, 0x080D0130, 0x080D0136, 0x080D0150,
     0x080D015A, 0x080D017C, 0x080D018E, 0x080D0194, 0x080D01CA, 0x080D01CC, 0x080D0202, 0x080D0204,
     0x080D020A, 0x080D024C, 0x080D0262, 0x080D029E, 0x080D02CE, 0x080D02FE, 0x080D032E, 0x080D035E,
     0x080D0370, 0x080D039A, 0x080D03B0, 0x080D03C2, 0x080D03C8, 0x080D03D8, 0x080D03E4, 0x080D03EA,
     0x080D03F0, 0x080D0404, 0x080D040A, 0x080D0410, 0x080D0414},
    {0x080D0468, 0x080D0476, 0x080D04AA, 0x080D04B4, 0x080D04B8, 0x080D04C6, 0x080D04CE, 0x080D04DC,
     0x080D04DE, 0x080D0514, 0x080D052A, 0x080D055A, 0x080D0560, 0x080D0566, 0x080D0576, 0x080D0584,
     0x080D058A, 0x080D0596, 0x080D059A, 0x080D05BA, 0x080D05D6, 0x080D05DC},
    {0x080D05FC, 0x080D0632, 0x080D064E, 0x080D065A, 0x080D066A, 0x080D0674, 0x080D067A, 0x080D0680,
     0x080D0686, 0x080D06B0, 0x080D06B6, 0x080D06BC, 0x080D06CE, 0x080D06EC, 0x080D06FE, 0x080D0714,
     0x080D072C, 0x080D0732, 0x080D073E, 0x080D074A, 0x080D0762, 0x080D077C, 0x080D0790, 0x080D07A0,
     0x080D07BC, 0x080D07D6, 0x080D07DC, 0x080D07E2, 0x080D07F2, 0x080D0808, 0x080D082C, 0x080D083E,
     0x080D0852, 0x080D085C, 0x080D0860, 0x080D086A, 0x080D0884, 0x080D089E, 0x080D08CC, 0x080D08D0,
     0x080D08E4, 0x080D08EA, 0x080D08F0, 0x080D08F6, 0x080D0900, 0x080D092A, 0x080D094C, 0x080D096A,
     0x080D097A, 0x080D098E, 0x080D09A4, 0x080D09CC, 0x080D09DC, 0x080D09FE, 0x080D0A18, 0x080D0A38,
     0x080D0A3E, 0x080D0A44, 0x080D0A54, 0x080D0AAC, 0x080D0AB2, 0x080D0AB8, 0x080D0ABC},
    {0x080D0AD4, 0x080D0B08, 0x080D0B14, 0x080D0B24, 0x080D0B2E, 0x080D0B34, 0x080D0B3A, 0x080D0B40,
     0x080D0B68, 0x080D0B70, 0x080D0B8E, 0x080D0B9E, 0x080D0BB4, 0x080D0BCC, 0x080D0BD8, 0x080D0BF4,
     0x080D0C00, 0x080D0C10, 0x080D0C26, 0x080D0C48, 0x080D0C5A, 0x080D0C6E, 0x080D0C78, 0x080D0C7C,
     0x080D0C86, 0x080D0CA0, 0x080D0CBA, 0x080D0CE8, 0x080D0CEC, 0x080D0D00, 0x080D0D06, 0x080D0D0C,
     0x080D0D12, 0x080D0D1C, 0x080D0D46, 0x080D0D68, 0x080D0D84, 0x080D0D90, 0x080D0DA6, 0x080D0DBC,
     0x080D0DE4, 0x080D0DF6, 0x080D0E18, 0x080D0E30, 0x080D0E50, 0x080D0E56, 0x080D0E5C, 0x080D0E6A,
     0x080D0E8A, 0x080D0E90, 0x080D0E94},
    {0x080D0EE0, 0x080D0F10, 0x080D0F24, 0x080D0F2A, 0x080D0F38, 0x080D0F3E, 0x080D0F44, 0x080D0F4C,
     0x080D0F54, 0x080D0F64, 0x080D0F84, 0x080D0F8E, 0x080D0F9C, 0x080D0FAC, 0x080D0FCE, 0x080D0FD8,
     0x080D0FDC, 0x080D0FF2, 0x080D1002, 0x080D1016, 0x080D1030, 0x080D1044, 0x080D1048, 0x080D104A,
     0x080D105C, 0x080D1066, 0x080D1074, 0x080D1082, 0x080D1086, 0x080D1090, 0x080D1096, 0x080D10BE,
     0x080D10C4, 0x080D10CC, 0x080D10D4, 0x080D10E4, 0x080D10F2, 0x080D10FE, 0x080D1114, 0x080D111E,
     0x080D1142, 0x080D116A, 0x080D1184, 0x080D1194, 0x080D11A2, 0x080D11B4, 0x080D11E0, 0x080D11EA,
     0x080D1236, 0x080D124C, 0x080D124E, 0x080D125E, 0x080D126A, 0x080D12A8, 0x080D12AE, 0x080D12C8,
     0x080D12D2, 0x080D12F0, 0x080D12F8, 0x080D12FC, 0x080D130C, 0x080D1318, 0x080D131E, 0x080D1324,
     0x080D132A, 0x080D132E},
    {0x080D1350, 0x080D1386, 0x080D138C, 0x080D139A, 0x080D13A0, 0x080D13A6, 0x080D13B6, 0x080D13D8,
     0x080D13E0, 0x080D13EE, 0x080D13FC, 0x080D141E, 0x080D1434, 0x080D1448, 0x080D1456, 0x080D145C,
     0x080D1474, 0x080D1480, 0x080D148C, 0x080D149A, 0x080D14A4, 0x080D14A8, 0x080D14B2, 0x080D14BC,
     0x080D14CA, 0x080D14D2, 0x080D14DC, 0x080D14F4, 0x080D150C, 0x080D153A, 0x080D155E, 0x080D157A,
     0x080D158A, 0x080D15A0, 0x080D15B8, 0x080D15E0, 0x080D15EE, 0x080D1620, 0x080D1634, 0x080D1648,
     0x080D1656, 0x080D166E, 0x080D1682, 0x080D168A, 0x080D168E, 0x080D169E, 0x080D16AA, 0x080D16B0,
     0x080D16B6, 0x080D16BC, 0x080D16C0},
    {0x080D1714, 0x080D174A, 0x080D175A, 0x080D176C, 0x080D1776, 0x080D1786, 0x080D1790, 0x080D1796,
     0x080D179C, 0x080D17B8, 0x080D17FC, 0x080D180E, 0x080D1828, 0x080D184C, 0x080D186C, 0x080D187A,
     0x080D1884, 0x080D188C, 0x080D18A8, 0x080D18C0, 0x080D18CE, 0x080D18D2, 0x080D18DA, 0x080D18E6,
     0x080D18F6, 0x080D1906, 0x080D1914, 0x080D1922, 0x080D1932, 0x080D1944, 0x080D1946},
    {0x080D1952, 0x080D1966, 0x080D1974, 0x080D198C, 0x080D19B0, 0x080D19F4, 0x080D19FC, 0x080D1A0A,
     0x080D1A2E, 0x080D1A38, 0x080D1A40, 0x080D1A4C, 0x080D1A52, 0x080D1A7E, 0x080D1A80, 0x080D1A98,
     0x080D1AAC, 0x080D1AC2, 0x080D1ACA, 0x080D1AD2, 0x080D1AFC, 0x080D1B12, 0x080D1B1A, 0x080D1B22,
     0x080D1B48, 0x080D1B5A, 0x080D1B62, 0x080D1B84, 0x080D1B98},
    {0x080D1BB0, 0x080D1BBE, 0x080D1BD0, 0x080D1BE0, 0x080D1C0C, 0x080D1C0E, 0x080D1C18, 0x080D1C30,
     0x080D1C40, 0x080D1C80, 0x080D1C84, 0x080D1C90, 0x080D1C98, 0x080D1CA4, 0x080D1CAE, 0x080D1CBA,
     0x080D1CC6, 0x080D1CCC, 0x080D1CDC, 0x080D1CEC, 0x080D1CF8, 0x080D1D1A, 0x080D1D22, 0x080D1D28,
     0x080D1D40, 0x080D1D52, 0x080D1D56, 0x080D1D60, 0x080D1D6E, 0x080D1D7A, 0x080D1D84, 0x080D1D8A,
     0x080D1DC2, 0x080D1DD2, 0x080D1DDA, 0x080D1DEE, 0x080D1DF6, 0x080D1E08, 0x080D1E56, 0x080D1E8A},
    {0x080D1EA4, 0x080D1EB8, 0x080D1EBE, 0x080D1EC8, 0x080D1ED4, 0x080D1EF8, 0x080D1F0A, 0x080D1F34,
     0x080D1F42, 0x080D1F4A, 0x080D1F74, 0x080D1F7E, 0x080D1F8C, 0x080D1F9A, 0x080D1FE0, 0x080D1FE4,
     0x080D1FF2, 0x080D2000, 0x080D2030, 0x080D2036, 0x080D204E, 0x080D2052, 0x080D205A, 0x080D2066,
     0x080D2076, 0x080D2084, 0x080D209A, 0x080D20B0, 0x080D20BE, 0x080D20CE, 0x080D20EC, 0x080D20FA,
     0x080D2102, 0x080D212C, 0x080D2148, 0x080D2156},
    {0x080D2168, 0x080D218E, 0x080D21B2, 0x080D21D4, 0x080D21DE, 0x080D21EC, 0x080D2214, 0x080D2230,
     0x080D2236, 0x080D2256, 0x080D2262, 0x080D2270, 0x080D2286, 0x080D22B6, 0x080D22C4, 0x080D22CC,
     0x080D22F6, 0x080D230A},
    {0x080D2330, 0x080D2334, 0x080D2344, 0x080D2356, 0x080D235C, 0x080D2376, 0x080D2380, 0x080D23A0,
     0x080D23FC, 0x080D2400, 0x080D240A, 0x080D2410, 0x080D2420, 0x080D2426, 0x080D242C, 0x080D2430},
    {0x080D244C, 0x080D2454, 0x080D2458, 0x080D2460},
    {0x080D264E, 0x080D2676, 0x080D2682, 0x080D268E, 0x080D269A, 0x080D26AE, 0x080D26C0,
     0x080D26CA, 0x080D26D6, 0x080D26DA, 0x080D26DE, 0x080D26E6, 0x080D26F2, 0x080D2700,
     0x080D271E, 0x080D272E, 0x080D2730, 0x080D2754, 0x080D275E, 0x080D2778, 0x080D2784,
     0x080D2792, 0x080D27A6, 0x080D27BC, 0x080D27DA, 0x080D27E6},
    {0x080D3C80, 0x080D3CA6, 0x080D3CB8, 0x080D3CC8, 0x080D3D00, 0x080D3D04, 0x080D3D2A,
     0x080D3D2E, 0x080D3D3E, 0x080D3D4A, 0x080D3D50, 0x080D3D54, 0x080D3D60, 0x080D3D66,
     0x080D3D98, 0x080D3DB2, 0x080D3DB8, 0x080D3DE2, 0x080D3DF8, 0x080D3E02, 0x080D3E20,
     0x080D3E22, 0x080D3E48, 0x080D3E5C, 0x080D3E68, 0x080D3E70, 0x080D3E8A, 0x080D3E92,
     0x080D3E9E, 0x080D3EA4, 0x080D3EB6, 0x080D3EEC, 0x080D3EF8, 0x080D3F12, 0x080D3F48,
     0x080D3F78, 0x080D3F84, 0x080D3FAC, 0x080D3FC6, 0x080D3FD4, 0x080D3FEC},
};

// Builds the value that check_fact expects on a jump_case fact. The address passed in is that of
// the ROM word holding the table's address, not the table's own: for the copy-method switch that
// is 0x080CD340, not 0x083000C0.
std::string rom_word(uint32_t a) {
    return "rom_word:" + hex(a);
}

// The computed jumps: the fragment that ends with MOV pc, the jump, the ROM
// word that holds the table's address, where the shaped image puts the
// table, and the case entries that stand in it.
struct Switch {
    // Label for the reader of the table; the code in this file finds a switch by its addresses.
    const char* name;
    // The first is the row's entry, the second the address of the MOV pc halfword itself.
    // shape_sites puts three more halfwords directly before the jump, so fragment must not lie
    // above jump - 6. For the mode switch that leaves 0x080C9D32 up to 0x080C9D38 for filler code.
    uint32_t fragment, jump;
    // Must be word-aligned, lie after the load that reads it and be within reach of a Thumb
    // pc-relative load, at most 1020 bytes past the aligned pc. The colour switch comes closest to
    // the limit here, with 0x320 = 800 bytes.
    uint32_t table_word;
    // The tables stand 0x40 bytes apart, which leaves room for 16 words each; the longest here
    // takes five. A switch with more cases than that would write over the table after it.
    uint32_t table;
    // In table order, since the position in this list becomes the table index. The addresses are
    // even here, as in the manifest's facts; shape_sites sets bit 0 when it writes them into the
    // image.
    std::vector<uint32_t> cases;
};

// The single source for the computed jumps: shape_sites builds the image from it, check_fact
// compares the manifest's facts with it, and module_data takes the fact count and the expected
// text from it. A case added here therefore changes the image and the expectations together, and
// the manifest has to follow.
const std::vector<Switch>& switches() {
    // Built on the first call and kept until the program ends, so the references handed out stay
    // valid and the callers share one copy.
    static const std::vector<Switch> k = {
        {"mode switch of the per-target stream effect",
         0x080C9D32,
         0x080C9D3E,
         0x080C9D70,
         0x08300000,
         {0x080C9D54, 0x080C9D58, 0x080C9D5C, 0x080C9D60}},
        {"colour switch of the twelve-variant effect",
         0x080CA6C4,
         0x080CA6F2,
         0x080CAA10,
         0x08300040,
         {0x080CA6F4, 0x080CA6F8, 0x080CA6FC, 0x080CA700, 0x080CA704}},
        {"palette switch of the five-variant effect",
         0x080CCB0A,
         0x080CCB28,
         0x080CCB5C,
         0x08300080,
         {0x080CCB40, 0x080CCB44, 0x080CCB68, 0x080CCB6C, 0x080CCB70}},
        {"copy-method switch of the bitmap copy service",
         0x080CD260,
         0x080CD282,
         0x080CD340,
         0x083000C0,
         {0x080CD298, 0x080CD2A8, 0x080CD2CA, 0x080CD2F0, 0x080CD304}},
    };
    return k;
}

// The branches of the fifth effect routine into its part that lies in
// battle_vfx: the branch, the row that holds it, the battle_vfx fragment;
// the last is the conditional branch over the landing.
struct CrossBranch {
    // pc is the branch instruction, owner the entry of the battle_turn row around it, and target
    // the entry in battle_vfx. For example, the branch at 0x080D3DB0 sits in the row at 0x080D3D98
    // and goes to 0x080D40A6. shape_sites fills from owner up to the branch, so an owner that is
    // too low would write over the rows before it.
    uint32_t pc, owner, target;
    // The symbol of the battle_vfx row at target. check_fact requires the manifest's direct_call
    // fact to carry this text exactly, then looks the symbol up among the rows.
    const char* callee;
    // Chooses the encoding in shape_sites: false gives a BNE followed by a B, true a single BLE at
    // pc. Entries that leave it out get the pair.
    bool conditional = false;
};
// Five branches reach only three fragments: 0x080D4060 and 0x080D4046 are each the target of two.
// The manifest still needs one direct_call fact per branch, which is why module_data expects five
// and not three.
const CrossBranch kCrossBranches[] = {
    {0x080D3DB0, 0x080D3D98, 0x080D40A6, "gf_battle_vfx_indirect_bx_branch_entry_parse"},
    {0x080D3E5A, 0x080D3E48, 0x080D4060, "gf_battle_vfx_indirect_bx_branch_entry_open"},
    {0x080D3E66, 0x080D3E5C, 0x080D4060, "gf_battle_vfx_indirect_bx_branch_entry_open"},
    {0x080D3F1E, 0x080D3F12, 0x080D4046, "gf_battle_vfx_indirect_bx_branch_entry_start"},
    {0x080D3F8E, 0x080D3F84, 0x080D4046, "gf_battle_vfx_indirect_bx_branch_entry_start", true},
};

// BLs that serve as long branches inside one routine: the BL (first half)
// and its target. They push their return address like any BL.
const std::pair<uint32_t, uint32_t> kLongBranches[] = {
    {0x080CA956, 0x080CB17A},  // twelve-variant effect: no frames, to the close-down
    {0x080CB176, 0x080CA978},  // its frame end, back to the loop head
    {0x080D2352, 0x080D18A8},  // orbit effect's frame tail, back to the loop head
};

// The module's row that holds pc.
uint32_t owner_row(const ShapedImage& img, uint32_t pc) {
    // Zero stands for no row found and is also the starting value of the search for a maximum. It
    // cannot be mistaken for a row of this module, whose entries start at 0x080C9000.
    uint32_t owner = 0;
    // Looks at each row and does not rely on their order.
    for (const ManifestRow* r : img.rows) {
        // Keeps the highest entry that is not past pc. For the BL at 0x080CA956 the entry
        // 0x080CA92E qualifies and replaces lower ones, while 0x080CA95A is already past it, so
        // the result is 0x080CA92E.
        if (r->pc <= pc && r->pc > owner) owner = r->pc;
    }
    // Only the entries are compared, not where a row ends, so the caller has to pass an address
    // that really lies in the module. An address past the last row would still give the last row.
    return owner;
}

// Writes the instructions that the facts and text expectations below depend on into the synthetic
// image. In each stretch the filler goes in first and the exact instructions after it. The
// addresses have to agree with the manifest's rows, because the fact checks and the expected text
// name the same sites.
void shape_sites(const ShapedImage& img) {
    // Each switch: everyday code up to it, the table's address from its ROM
    // word, the word at 4 x index, MOV pc; the table names each case once.
    for (const Switch& s : switches()) {
        // The load, the shift, the table read and the jump are four halfwords in a row, so the
        // load starts six bytes before the MOV pc: 0x080C9D3E gives 0x080C9D38.
        const uint32_t ldr_pc = s.jump - 6;
        // Fills the row from its entry up to the load, so that the code leading to the jump
        // decodes as ordinary instructions.
        put_fill(img, s.fragment, ldr_pc);
        // A Thumb pc-relative load counts from its own address plus 4, rounded down to a word. The
        // rounding matters for the palette switch: its load at 0x080CCB22 gives 0x080CCB26,
        // rounded to 0x080CCB24, and 0x080CCB5C lies 0x38 past that. Without the mask the distance
        // would be 0x36, and the shift below would pick the word before. The arithmetic is
        // unsigned, so the table word must come after the load.
        const uint32_t offset = s.table_word - ((ldr_pc + 4) & ~3u);
        // The low eight bits of the opcode hold the distance in words: 0x34 for the mode switch
        // becomes 0x0D and the halfword 0x490D. A distance above 0x3FC would spill into the bits
        // that select the register.
        img.put16(ldr_pc, uint16_t(0x4900 | (offset >> 2)));  // ldr r1, [pc, #offset]
        // Turns the index in r0 into a byte offset, as a table entry is four bytes wide: index 3
        // becomes 12.
        img.put16(ldr_pc + 2, 0x0080);                        // lsls r0, r0, #2
        // Replaces the offset in r0 with the table word. r1 still holds the table's address from
        // the load above, so the load has to come first.
        img.put16(ldr_pc + 4, 0x5808);                        // ldr r0, [r1, r0]
        // In Thumb state a MOV to pc does not switch the instruction set, so the bit 0 set in the
        // table words does no harm and execution stays in Thumb. It also leaves no return address
        // behind, which makes it a plain jump.
        img.put16(s.jump, 0x4687);                            // mov pc, r0
        // The load above fetches this word at run time, and the jump_case facts refer to it by its
        // address. It connects the code in the row with the table placed far away at 0x08300000
        // and up.
        img.put32(s.table_word, s.table);
        // Entry k stands at table + 4k with the Thumb bit set. For the copy-method switch, entry 1
        // is the word 0x080CD2A9 at 0x083000C4, which is the word one of the misfits below
        // overwrites.
        for (size_t k = 0; k < s.cases.size(); ++k) img.put32(s.table + 4 * uint32_t(k), s.cases[k] | 1u);
    }
    // The figure's cel step: subs r0, #4; cmp r0, #4; bgt back, the
    // idle-marked edge.
    img.put16(0x080CABFE, 0x3804);
    // Compares after the subtraction, so the loop takes off 4 at least once. Starting from 9, r0
    // becomes 5, which is above 4 and goes round again, then 1, which leaves the loop.
    img.put16(0x080CAC00, 0x2804);
    // The low byte 0xFC is -4 halfwords, that is -8 bytes from the branch address plus 4:
    // 0x080CAC06 - 8 = 0x080CABFE, the SUBS at the head of the row. The comparison is signed, so a
    // value at or below zero ends the loop as well.
    img.put16(0x080CAC02, 0xDCFC);
    // The fifth routine's branches into battle_vfx: a B after the
    // conditional branch to the row that follows (or the piece loop's back
    // edge), and the BLE over the landing.
    for (const CrossBranch& b : kCrossBranches) {
        // The conditional branch stands alone and its row goes on behind it, whereas the
        // unconditional ones end their row with a pair of branches.
        if (b.conditional) {
            // Fills right up to the branch, because no second branch halfword goes before it here.
            put_fill(img, b.owner, b.pc);
            // The low byte counts halfwords from pc + 4. From 0x080D3F8E to 0x080D4046 that is
            // 0xB4 bytes, so 0x5A and the halfword 0xDD5A. A forward target must lie within 254
            // bytes; the mask would cut a longer distance down to a different target.
            img.put16(b.pc, uint16_t(0xDD00 | (((b.target - (b.pc + 4)) >> 1) & 0xFF)));  // ble
            // The steps below would put a BNE and an unconditional B here, which would take away
            // the path that falls through to the landing.
            continue;
        }
        // Stops one halfword earlier than in the conditional case, to leave room for the BNE in
        // front of the B.
        put_fill(img, b.owner, b.pc - 2);
        // Where the BNE goes when it is taken. Normally that is the halfword after the B, which is
        // the next row's entry: 0x080D3E5A gives 0x080D3E5C. The branch at 0x080D3F1E is the piece
        // loop's end, so there the BNE goes back to 0x080D3E8A instead.
        const uint32_t other = b.pc == 0x080D3F1E ? 0x080D3E8A : b.pc + 2;
        // Keeps the rest of the routine reachable. With the B alone, control could not pass from
        // this row to the next one or back round the loop.
        img.put16(b.pc - 2, thumb_bne(b.pc - 2, other));
        // Reached only when the BNE is not taken. An unconditional Thumb B has a range of about 2
        // KB, enough for the farthest of these, 0x2F6 bytes from 0x080D3DB0 to 0x080D40A6.
        img.put16(b.pc, thumb_b(b.pc, b.target));
    }
    // The three targets are just out of range of a Thumb B, which reaches from -2048 to +2046
    // bytes around pc + 4. The closest case, 0x080CB176 to 0x080CA978, needs -2050. A BL reaches
    // about 4 MB either way but also sets lr, hence the pushes expected in module_data.
    for (const auto& [bl, target] : kLongBranches) {
        // The owner is looked up from the rows, since kLongBranches lists just the BL and its
        // target. For 0x080D2352 it is the row at 0x080D2344.
        put_fill(img, owner_row(img, bl), bl);
        // A Thumb BL takes two halfwords, so the one at 0x080D2352 ends at 0x080D2356, where the
        // next row begins. That address is also the return address it pushes.
        put_bl(img, bl, target);
    }
    // A wrapper's return point: pop {r0}; bx r0.
    img.put16(0x080C9C68, 0xBC01);
    // Completes the pop-then-BX pair. One of the text expectations below looks at this address for
    // runtime_call_should_return, which distinguishes a return from the bare BX of a thunk.
    img.put16(0x080C9C6A, 0x4700);
}

// Holds one manifest fact against the tables above. It handles idle_backedge, direct_call and
// jump_case; a fact of a new kind fails at the ASSERT further down until a branch is added for it
// here. The returns keep a fact that has been dealt with from reaching that ASSERT.
void check_fact(const SiteFact& f, const FactContext& c) {
    if (f.fact == "idle_backedge") {
        // Only one site may carry this fact, the BGT that shape_sites writes. A second idle loop
        // in the manifest would need this line, the fact count and idle_calls changed together.
        EXPECT_EQ(f.pc, 0x080CAC02u);
        // The kind of the fact and its address say everything, so a value here would be a mistake
        // in the manifest.
        EXPECT_EQ(f.value, "");
        // The branch target is the owner's own entry. As long as both stay in one row the edge can
        // be a goto inside one function, which the text expectation for 0x080CAC02 asks for.
        EXPECT_EQ(c.owner->pc, 0x080CABFEu) << "the back edge stays in the loop head's fragment";
        return;
    }
    if (f.fact == "direct_call") {
        // Set once the fact's address is found in kCrossBranches. Without it an unknown address
        // would pass through the loop with nothing compared.
        bool named = false;
        for (const CrossBranch& b : kCrossBranches) {
            // A fact belongs to the branch at its own address; the target would not identify it,
            // since two of the targets are shared.
            if (b.pc != f.pc) continue;
            named = true;
            EXPECT_EQ(f.value, b.callee);
            // Catches a row boundary that has moved: the branch must still lie in the row that
            // shape_sites fills for it.
            EXPECT_EQ(c.owner->pc, b.owner);
            // Shows that the symbol occurred among the rows, since the comparisons inside the loop
            // run only when it does.
            bool found = false;
            // Searches the game rows by symbol and not just those of battle_turn, because the
            // fragment belongs to another module.
            for (const ManifestRow& r : c.m.game) {
                if (r.symbol != f.value) continue;
                found = true;
                // The symbol alone is not enough. The row must also be battle_vfx's, start at the
                // branch's exact target and be Thumb, because B and BLE stay in the current
                // instruction set.
                EXPECT_EQ(r.module, "battle_vfx");
                EXPECT_EQ(r.pc, b.target);
                EXPECT_TRUE(r.thumb);
            }
            // Fails when the symbol has been renamed or removed on the battle_vfx side while the
            // fact here still uses the old name.
            EXPECT_TRUE(found) << f.value;
        }
        EXPECT_TRUE(named) << "a branch into battle_vfx the manifest does not name";
        return;
    }
    // An ASSERT, not an EXPECT, so that a fact of another kind leaves the function here and is not
    // also reported as a case that belongs to no switch.
    ASSERT_EQ(f.fact, "jump_case");
    // Counts matches over the four switches: 0 means the address is no case entry, and 2 or more
    // that it is listed twice, in one switch or in two.
    size_t tables = 0;
    for (const Switch& s : switches()) {
        for (uint32_t pc : s.cases) {
            if (pc != f.pc) continue;
            ++tables;
            // Ties the case to its switch through the table word. For the case 0x080CCB44 the fact
            // has to name 0x080CCB5C, the word that the palette switch loads.
            EXPECT_EQ(f.value, rom_word(s.table_word));
        }
    }
    EXPECT_EQ(tables, 1u) << "a case entry of exactly one switch";
}

// Gathers what the module harness needs: the expected rows, names and facts, the function that
// shapes the image, the text expected in the generated code, and the damaged images that must be
// reported. The numbers depend on one another, so a change to the manifest's rows usually touches
// several of them.
ModuleData module_data() {
    ModuleData s;
    s.module = "battle_turn";
    // The sum of segments 1 to 7: 257 + 318 + 371 + 405 + 325 + 342 + 382. The two further entries
    // in the segment list, the thunks and the share of segment 4, count rows that those seven
    // already contain and must not be added.
    s.total_rows = 2400;
    // All Thumb. Segment 3 of battle_turn lies in two stretches that
    // interleave (the head and the tail of the ring effect 0x080CBC0C), and
    // segment 4 in two shares; both are counted by address.
    s.segments = {
        {"battle_turn segment 1", {{kSegment, 0x080CA1FC}}, 257, 0},
        {"battle_turn segment 2", {{0x080CA1FC, 0x080CB7F8}}, 318, 0},
        {"battle_turn segment 3", {{0x080CB7F8, 0x080CD358}}, 371, 0},
        {"battle_turn segment 4", {{0x080CD358, 0x080CF2B8}}, 405, 0},
        {"battle_turn segment 5", {{0x080CF2B8, 0x080D0AD4}}, 325, 0},
        {"battle_turn segment 6", {{0x080D0AD4, 0x080D2464}}, 342, 0},
        {"battle_turn segment 7", {{0x080D2464, kSegmentEnd}}, 382, 0},
        {"entry thunks", {{kSegment, 0x080C9048}}, 9, 0},
        {"battle_turn segment 4, share up to 0x080CEB52", {{0x080CD358, 0x080CEB54}}, 292, 0},
    };
    // One unbroken stretch, as segments 1 to 7 follow each other without a gap from kSegment to
    // kSegmentEnd.
    s.row_stretches = {{kSegment, kSegmentEnd}};
    // Fragment numbers the manifest gives, in ascending entry order.
    s.row_positions = {{0, kSegment},     {8, 0x080C9040},   {257, 0x080CA1FC}, {269, 0x080CA2C4},
                       {270, 0x080CA2CE}, {310, 0x080CA57C}, {334, 0x080CA60C}, {352, 0x080CA71C},
                       {383, 0x080CA978}, {414, 0x080CABE4}, {425, 0x080CAC9C}, {491, 0x080CB1A4},
                       {534, 0x080CB4EC}, {575, 0x080CB7F8}, {633, 0x080CBC0C}, {727, 0x080CC4DE},
                       {-1, 0x080D3FEC}};
    // From 0x080CEB54 on, the routines before the last entry join end to end up to kSegmentEnd,
    // and their counts add up to the segments'. Segment 5 is 78 + 101 + 61 + 22 + 63 = 325, and
    // segment 4 is its share of 292 plus 56 + 6 + 47 + 4 = 405. A row added to one of these
    // routines therefore changes the routine, its segment, the total and the later row positions.
    s.routines = {
        {"ring effect 0x080CBC0C, head and tail", 0x080CBC0C, 0x080CC5D8, 108, 0},
        {"homing particle effect 0x080CEB54", 0x080CEB54, 0x080CEF64, 56, 0},
        {"RAM routine slot builder", 0x080CEF64, 0x080CEFD4, 6, 0},
        {"effect 0x080CEFF8 and its entry variants", 0x080CEFD4, 0x080CF2A0, 47, 0},
        {"entry variants of 0x080CF2B8", 0x080CF2A0, 0x080CF2B8, 4, 0},
        {"particle and column effect 0x080CF2B8", 0x080CF2B8, 0x080CF88C, 78, 0},
        {"projectile and spark effect 0x080CF8E0 and its variants", 0x080CF88C, 0x080CFEF4, 101, 0},
        {"swaying-image effect 0x080CFEF4", 0x080CFEF4, 0x080D0468, 61, 0},
        {"staggered recolouring sweep 0x080D0468", 0x080D0468, 0x080D05FC, 22, 0},
        {"spinning outline effect 0x080D05FC", 0x080D05FC, 0x080D0AD4, 63, 0},
        {"rotating-triangle effect 0x080D0AD4", 0x080D0AD4, 0x080D0EE0, 51, 0},
        {"three outline projectiles 0x080D0EE0", 0x080D0EE0, 0x080D1350, 66, 0},
        {"bouncing outlines 0x080D1350", 0x080D1350, 0x080D1714, 51, 0},
        {"orbit, particles, sparks and rings 0x080D1714", 0x080D1714, 0x080D244C, 170, 0},
        {"variant wrappers of 0x080D2464", 0x080D244C, 0x080D2464, 4, 0},
        {"first effect routine 0x080D2464", 0x080D2464, 0x080D2D98, 134, 0},
        {"second effect routine 0x080D2D98", 0x080D2D98, 0x080D33C0, 93, 0},
        {"third effect routine 0x080D33C0", 0x080D33C0, 0x080D3854, 59, 0},
        {"fourth effect routine 0x080D3854", 0x080D3854, 0x080D3C80, 55, 0},
        {"fifth effect routine 0x080D3C80, its battle_turn part", 0x080D3C80, kSegmentEnd, 41, 0},
        {"effect wrappers and the set-up of 0x080C9CA8", 0x080C9C60, 0x080C9D60, 23, 0},
    };
    // The lists cover selected stretches and may overlap: the rows from 0x080CDB32 to 0x080CDB94
    // stand in two of them. Their sizes therefore do not add up to the module's row count.
    s.listed_rows = kListedRows;
    // Symbols expected at selected entries, not at every row; 0x080C9008, for instance, is in the
    // listed rows but has no name here. Renaming one of these rows in the manifest means changing
    // it here too.
    s.names = {
        {0x080C9000, true, "gf_battle_turn_indirect_bx_branch_entry_init"},
        {0x080C9040, true, "gf_battle_turn_indirect_bx_branch_entry_parse"},
        {0x080C9048, true, "gf_battle_turn_indirect_bx_branch_entry_decode"},
        {0x080C91A4, true, "gf_battle_turn_indirect_bx_branch_entry_pick"},
        {0x080C9C60, true, "gf_battle_turn_indirect_bx_branch_epilogue_clear"},
        {0x080C9CA8, true, "gf_battle_turn_indirect_bx_branch_epilogue_fallback"},
        {0x080C9D32, true, "gf_battle_turn_indirect_bx_branch_epilogue_release"},
        {0x080C9D54, true, "gf_battle_turn_indirect_bx_branch_epilogue_handoff"},
        {0x080C9D60, true, "gf_battle_turn_indirect_bx_branch_dispatch_begin"},
        {0x080C9D84, true, "gf_battle_turn_indirect_bx_branch_dispatch_start"},
        {0x080C9D86, true, "gf_battle_turn_indirect_bx_branch_dispatch_open"},
        {0x080CA1E4, true, "gf_battle_turn_indirect_bx_branch_dispatch_attach"},
        {0x080CA1F8, true, "gf_battle_turn_indirect_bx_branch_handler_init"},
        {0x080CC5D8, true, "gf_battle_turn_indirect_bx_branch_cycle_commit"},
        {0x080CCB40, true, "gf_battle_turn_indirect_bx_branch_block_cont"},
        {0x080CCB70, true, "gf_battle_turn_indirect_bx_branch_block_recover"},
        {0x080CCC20, true, "gf_battle_turn_indirect_bx_branch_node_load"},
        {0x080CD260, true, "gf_battle_turn_indirect_bx_branch_slot_apply"},
        {0x080CD304, true, "gf_battle_turn_indirect_bx_branch_slot_finish"},
        {0x080CD32E, true, "gf_battle_turn_indirect_bx_branch_slot_retire"},
        {0x080CD358, true, "gf_battle_turn_indirect_bx_branch_slot_exit"},
        {0x080CD52C, true, "gf_battle_turn_indirect_bx_branch_channel_read"},
        {0x080CD594, true, "gf_battle_turn_indirect_bx_branch_channel_expand"},
        {0x080CDBC0, true, "gf_battle_turn_indirect_bx_branch_channel_restore"},
        {0x080CEB54, true, "gf_battle_turn_indirect_bx_branch_queue_clamp"},
        {0x080CEF64, true, "gf_battle_turn_indirect_bx_branch_record_match"},
        {0x080CF2B4, true, "gf_battle_turn_indirect_bx_branch_cursor_fetch"},
        {0x080CF2B8, true, "gf_battle_turn_indirect_bx_branch_cursor_read"},
        {0x080CF8E0, true, "gf_battle_turn_indirect_bx_branch_window_write"},
        {0x080CFEF4, true, "gf_battle_turn_indirect_bx_branch_panel_mirror"},
        {0x080D0468, true, "gf_battle_turn_indirect_bx_branch_layer_fallback"},
        {0x080D05FC, true, "gf_battle_turn_indirect_bx_branch_strip_lookup"},
        {0x080D0ABC, true, "gf_battle_turn_indirect_bx_branch_tile_expand"},
        {0x080D0AD4, true, "gf_battle_turn_indirect_bx_branch_tile_resolve"},
        {0x080D0EE0, true, "gf_battle_turn_indirect_bx_branch_tile_handoff"},
        {0x080D1350, true, "gf_battle_turn_indirect_bx_branch_actor_setup"},
        {0x080D1714, true, "gf_battle_turn_indirect_bx_branch_actor_cont"},
        {0x080D18A8, true, "gf_battle_turn_indirect_bx_branch_unit_fetch"},
        {0x080D244C, true, "gf_battle_turn_indirect_bx_branch_source_accum"},
        {0x080D2458, true, "gf_battle_turn_indirect_bx_branch_source_advance"},
        {0x080D2460, true, "gf_battle_turn_indirect_bx_branch_source_proceed"},
        {0x080D2464, true, "gf_battle_turn_indirect_bx_branch_source_apply"},
        {0x080D264E, true, "gf_battle_turn_indirect_bx_branch_vector_begin"},
        {0x080D2D98, true, "gf_battle_turn_indirect_bx_branch_matrix_refresh"},
        {0x080D33C0, true, "gf_battle_turn_indirect_bx_branch_offset_load"},
        {0x080D3854, true, "gf_battle_turn_indirect_bx_branch_stride_init"},
        {0x080D3C80, true, "gf_battle_turn_indirect_bx_branch_stride_fallback"},
        {0x080D3D98, true, "gf_battle_turn_indirect_bx_branch_index_load"},
        {0x080D3DB8, true, "gf_battle_turn_indirect_bx_branch_index_read"},
        {0x080D3E48, true, "gf_battle_turn_indirect_bx_branch_index_lookup"},
        {0x080D3E5C, true, "gf_battle_turn_indirect_bx_branch_index_match"},
        {0x080D3E70, true, "gf_battle_turn_indirect_bx_branch_index_select"},
        {0x080D3F12, true, "gf_battle_turn_indirect_bx_branch_index_scale"},
        {0x080D3FEC, true, "gf_battle_turn_indirect_bx_branch_index_update"},
    };
    s.hand_named = 0;

    // Adds up the case entries of the switches, 4 + 5 + 5 + 5 = 19, so that the expected number of
    // jump_case facts follows the table above.
    size_t cases = 0;
    for (const Switch& sw : switches()) cases += sw.cases.size();
    // The 5 and the 1 are written by hand and have to match kCrossBranches and the single idle
    // loop. With the 19 cases that makes 25 facts for the module.
    s.fact_counts = {{"direct_call", 5}, {"idle_backedge", 1}, {"jump_case", cases}};
    // A computed jump enters its cases from outside, so each case address has to be a row's entry.
    // The other two kinds mark a branch inside a row, such as 0x080CAC02 in the row at 0x080CABFE.
    s.facts_on_rows = {"jump_case"};
    s.fact_check = check_fact;
    // Equal to total_rows, so the whole module is expected to be ready; the two numbers move
    // together when rows are added.
    s.ready_rows = 2400;
    // The RAM drawing routines are built into work slots the allocator
    // places at run time: no fixed address, so no code copy; they run on
    // the miss path.
    s.code_copies = 0;

    // The text expectations and misfits below refer to addresses that this function fills, so they
    // hold only for an image it has shaped.
    s.shape_sites = shape_sites;
    // Both pieces belong to the taken BGT: the idle notice names the loop head, and the goto stays
    // within the same generated function without passing through the dispatcher.
    s.text.push_back({.scope = TextExpect::Site,
                      .pc = 0x080CAC02,
                      .has = {"runtime_idle_backedge(0x080CABFEu);", "goto L_080CABFE;"}});
    // Goes with the one idle_backedge fact: a second call in the generated code would mean that an
    // unmarked loop was treated as idle.
    s.idle_calls = 1;
    for (const Switch& sw : switches()) {
        // The computed jump dispatches the table's word and never runs on
        // into the bytes behind it.
        s.text.push_back({.scope = TextExpect::Site, .pc = sw.jump, .has = {"TARNWICK_TAIL_DISPATCH(_pc_"}});
        // Room for the three characters of the opening, eight hex digits and the terminating zero,
        // 12 bytes in all.
        char behind[32];
        // The address of the halfword after the MOV pc, in the form that marks an instruction in
        // the generated text: for the mode switch, 080C9D40.
        std::snprintf(behind, sizeof behind, "/* %08X", sw.jump + 2);
        // Searches the whole function, so it is keyed by the fragment's entry and not by the jump.
        // If translation went on past the MOV pc, the next address would show up somewhere in that
        // function.
        s.text.push_back({.scope = TextExpect::Function, .pc = sw.fragment, .lacks = {behind}});
    }
    // Without battle_vfx translated the branches into it dispatch.
    for (const CrossBranch& b : kCrossBranches) {
        // The dispatch carries the target's address, for example 0x080D4046, and not its symbol.
        // The routines test, which has battle_vfx's fragment at hand, expects a TARNWICK_TAIL_CALL
        // by name for a branch to that same target.
        s.text.push_back({.scope = TextExpect::Site,
                          .pc = b.pc,
                          .has = {"TARNWICK_TAIL_DISPATCH(" + hex(b.target) + "u);"}});
    }
    // A BL used as a long branch pushes its return address like any call.
    for (const auto& [bl, target] : kLongBranches) {
        // The push is expected at the second halfword of the BL and holds the address after the
        // whole instruction. For the BL at 0x080D2352 the site is 0x080D2354 and the pushed
        // address 0x080D2356.
        s.text.push_back({.scope = TextExpect::Site,
                          .pc = bl + 2,
                          .has = {"runtime_call_push_return(" + hex(bl + 4) + "u);"}});
    }
    // A thunk's bx r4 is a jump; a wrapper's pop-then-BX a return.
    s.text.push_back({.scope = TextExpect::Site,
                      .pc = 0x080C9002,
                      .has = {"WITH_EXCHANGE"},
                      .lacks = {"runtime_call_should_return"}});
    // The counterpart of the thunk expectation above: both sites are a BX, but the pop that
    // shape_sites writes just before this one makes it a return, which has to be checked against
    // the call stack.
    s.text.push_back({.scope = TextExpect::Site, .pc = 0x080C9C6A, .has = {"runtime_call_should_return"}});

    // Each entry damages one site of the shaped image and names what the report must contain. The
    // first puts a no-op (0x46C0) over the idle BGT. The second overwrites entry 1 of the
    // copy-method table with case 0, so 0x080CD2A8 no longer occurs in it; the report names the
    // table word 0x080CD340, not the patched address. The third moves a branch two bytes past its
    // target, from 0x080D4046 to 0x080D4048, and fixes the whole message.
    s.misfits = {
        {.name = "the cel step without its back edge",
         .patch = [](std::vector<uint8_t>& b) { put16(b, 0x080CAC02, 0x46C0); },
         .errors = 1,
         .first_has = {"battle_turn", "idle_backedge", "0x080CAC02"}},
        {.name = "a case entry missing from its table",
         .patch = [](std::vector<uint8_t>& b) { put32(b, 0x083000C4, 0x080CD299); },
         .first_has = {"battle_turn", "jump_case", "0x080CD2A8", "0x080CD340"}},
        {.name = "a branch into battle_vfx that goes elsewhere",
         .patch = [](std::vector<uint8_t>& b) { put16(b, 0x080D3F1E, thumb_b(0x080D3F1E, 0x080D4048)); },
         .errors = 1,
         .first_error = "facts of battle_turn: direct_call at 0x080D3F1E: expected a Thumb BL or B to "
                        "gf_battle_vfx_indirect_bx_branch_entry_start at 0x080D4046 in ROM, found one to "
                        "0x080D4048"},
    };
    return s;
}

// Builds the description on the first call and hands out the same object afterwards. module_data
// copies kListedRows, which must be initialised by then; its definition above in the same file
// ensures that even if the first call comes while the later globals here are being set up.
const ModuleData& the_module_data() {
    static const ModuleData s = module_data();
    return s;
}

}  // namespace

// Creates the module tests under the name BattleTurn from the description above. It stands outside
// the unnamed namespace but can still call the_module_data, because names in there are visible
// throughout this file.
QM_MODULE_TESTS(BattleTurn, the_module_data())
