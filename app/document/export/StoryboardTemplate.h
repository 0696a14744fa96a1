#pragma once
// What the edit room asks of the edit templates about the template its storyboard came from: its
// lock, which a storyboard the timeline makes carries, and letting it go when the storyboard is
// cleared.

namespace qb::document {

class StoryboardTemplate {
public:
    // The edit room's template lock, as the storyboard carries it.
    virtual void setTemplateLocked(bool locked) = 0;
    // The template's use count given back and its reference and description line forgotten;
    // nothing for a storyboard without template.
    virtual void forgetStoryboardTemplate() = 0;

protected:
    ~StoryboardTemplate() = default;
};

}  // namespace qb::document
