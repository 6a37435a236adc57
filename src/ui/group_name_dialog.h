// Asks for a group's name, for a new group or a renamed one. Ends with 1 and a name
// that is not blank, otherwise with 0.
#pragma once

#include <string>

#include "ui/ok_cancel_dialog.h"

namespace vastren {

class GroupNameDialog : public OkCancelDialog {
public:
    // Longest name read from the box.
    static constexpr size_t kMaxNameLength = 64;

    explicit GroupNameDialog(std::u16string name = {}) : name_(std::move(name)) {}
    const std::u16string& Name() const { return name_; }

protected:
    int GetTemplateId() override;
    LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void Accept() override;

private:
    std::u16string name_;
};

}  // namespace vastren
