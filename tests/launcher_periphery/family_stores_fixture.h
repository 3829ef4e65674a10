// A scratch working folder for the other families' binding stores: the
// stores are process-wide, so each test starts with all five forgotten; the
// golden files are made from the format tables.
#pragma once

#include <string>

#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/n64_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/psx_binds.h"
#include "support/temp_dir.h"

class FamilyStoreFolder : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        vel_psx_binds_forget_for_testing();
        vel_n64_binds_forget_for_testing();
        vel_nes_binds_forget_for_testing();
        vel_genesis_binds_forget_for_testing();
        vel_gb_binds_forget_for_testing();
    }
    static std::string golden(const char* name) {
        return read(std::string(QM_PERIPHERY_GOLDEN_DIR) + "/" + name);
    }
};
