#pragma once
// Share-sheet activities and the menu actions made from them. An activity has a type, a
// title and an image name; it says whether it can work on the given items, prepares with
// them, performs, and reports its end once with activityDidFinish.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Value.h"

namespace services {

class Activity : public core::Object {
    OSTREL_CLASS(Activity, core::Object)
public:
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    virtual std::string activityImage() const = 0;  // the name of an image resource
    virtual bool canPerformWithActivityItems(const std::vector<core::Value>& items) = 0;
    virtual void prepareWithActivityItems(const std::vector<core::Value>& items) = 0;
    virtual void performActivity() = 0;
    // Reports the end (once per perform) to the completion handler.
    virtual void activityDidFinish(bool completed);

    std::function<void(bool completed)> completionHandler;
    int finishCount() const { return finishCount_; }

private:
    int finishCount_ = 0;
};

// What a share sheet asks an item for: a placeholder to decide which activities apply,
// then the item itself for the chosen activity's type. A null Value means "nothing".
class ActivityItemSource {
public:
    virtual ~ActivityItemSource() = default;
    virtual core::Value placeholderItem() = 0;
    virtual core::Value itemForActivityType(const std::string& type) = 0;
};

// A menu entry: a title, an image name and what choosing it does.
struct MenuAction {
    std::string title;
    std::string image;
    std::function<void()> perform;
};

}  // namespace services
