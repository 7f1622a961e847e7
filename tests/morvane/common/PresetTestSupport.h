#pragma once

// A scripted file dialog for the preset tests: answers paths in order and,
// for the preset-load dialog, works its module check boxes the way a user
// does (init, then clicks), so the dialog's own logic sets the mask.

#include "ZFileDialog.h"
#include "ZWindowsGetFileDialog.h"

#include <boost/shared_ptr.hpp>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace osmy::test {

// The template's check boxes in memory.
class FakeDialogControls : public ZDialogControls
{
public:
    bool IsChecked(int id) override { return boxes[id].checked; }
    void SetChecked(int id, bool checked) override { boxes[id].checked = checked; }
    void SetEnabled(int id, bool enabled) override { boxes[id].enabled = enabled; }

    struct Box
    {
        bool checked = false;
        bool enabled = true;
    };
    std::map<int, Box> boxes;
};

class ScriptedPresetDialog : public ZTemplateFileDialog
{
public:
    // An answer: a path and the boxes the user clicks before pressing open.
    void Answer(const std::string& path, std::vector<int> clicks = {}) { mSteps.push_back({false, path, clicks}); }
    // The boxes a user clicks to leave exactly the mask's module boxes checked.
    void AnswerWithMask(const std::string& path, unsigned mask)
    {
        std::vector<int> clicks;
        if (mask != 15) {
            clicks.push_back(1001);
            for (int bit = 0; bit < 4; ++bit)
                if (!(mask & (1u << bit)))
                    clicks.push_back(1002 + bit);
        }
        Answer(path, clicks);
    }
    void Cancel() { mSteps.push_back({true, {}, {}}); }

    bool Run(const ZFileDialogRequest& request, ZFileDialogAnswer& answer) override
    {
        requests.push_back(request);
        return Next(answer, nullptr);
    }
    bool RunWithTemplate(const ZFileDialogRequest& request, int templateId, ZDialogHook& hook,
                         ZFileDialogAnswer& answer) override
    {
        requests.push_back(request);
        templates.push_back(templateId);
        controls = FakeDialogControls();
        hook.HandleDialogMessage(controls, kDialogInit, 0, 0);
        return Next(answer, &hook);
    }

    std::vector<ZFileDialogRequest> requests;
    std::vector<int> templates;
    FakeDialogControls controls;

private:
    struct Step
    {
        bool cancel;
        std::string path;
        std::vector<int> clicks;
    };
    bool Next(ZFileDialogAnswer& answer, ZDialogHook* hook)
    {
        if (mSteps.empty())
            return false;
        Step step = mSteps.front();
        mSteps.pop_front();
        if (hook) {
            for (int id : step.clicks) {
                FakeDialogControls::Box& box = controls.boxes[id];
                if (!box.enabled)
                    continue; // a greyed box takes no click
                box.checked = !box.checked;
                hook->HandleDialogMessage(controls, kDialogCommand, static_cast<uintptr_t>(id), 0);
            }
        }
        if (step.cancel)
            return false;
        answer.path = step.path;
        answer.filterIndex = 1;
        return true;
    }
    std::deque<Step> mSteps;
};

// Installs the scripted dialog for one scope.
class DialogInstalled
{
public:
    DialogInstalled() : dialog(new ScriptedPresetDialog) { mPrevious = SetFileDialog(dialog); }
    ~DialogInstalled() { SetFileDialog(mPrevious); }
    boost::shared_ptr<ScriptedPresetDialog> dialog;

private:
    boost::shared_ptr<ZFileDialog> mPrevious;
};

} // namespace osmy::test
