/*
 * Draws bordered cards that fit their content and centred modal dialogs. begin_fit_child and
 * end_fit_child must be called in pairs: the first applies a stored height, the second measures
 * and stores the next one. s_fit_stack carries the storage slot between them, so cards can nest.
 */
#include "launcher/ui/panel_util.h"

#include <vector>

namespace lui {

namespace {
struct FitChild {
    ImGuiStorage* storage;
    ImGuiID key;
};
std::vector<FitChild> s_fit_stack;
}  // namespace

void begin_fit_child(const char* id, float width, bool border, ImGuiWindowFlags flags) {
    // Storage and ID are taken before BeginChild, while the parent is the current window;
    // afterwards both would belong to the child.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float guess = ImGui::GetFrameHeightWithSpacing() * 3.0f;
    const float h = storage->GetFloat(key, guess);
    s_fit_stack.push_back({storage, key});
    ImGui::BeginChild(id, ImVec2(width, h), border,
                      flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void end_fit_child() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The cursor stands one item spacing below the last item: cursor 108, spacing 4 and padding 8
    // give 112.
    const float content = ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y;
    ImGui::EndChild();
    if (s_fit_stack.empty()) return;
    const FitChild f = s_fit_stack.back();
    s_fit_stack.pop_back();
    f.storage->SetFloat(f.key, std::max(content, 1.0f));
}

bool begin_dialog(const char* title, bool wanted, float width) {
    // Placed only on opening, so an open dialog can be dragged.
    if (wanted && !ImGui::IsPopupOpen(title)) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
        ImGui::OpenPopup(title);
    }
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void wrapped_at(float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

}  // namespace lui
