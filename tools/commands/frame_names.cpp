/*
 * Turns the target and the format option into a picture kind and a fixed text before and after the
 * frame number. The constructor does all the parsing and checking, once; Name then only pads the
 * number and joins the three parts. prefix_ includes the folder, so a name is a path that starts
 * as the target does.
 */
#include "commands/frame_names.h"

#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

constexpr const char* kPatternRule =
    "a name pattern takes one %d (as in 'out/%06d.png') in its file name, and %% for a percent "
    "sign";

PictureKind FormatNamed(const std::string& option) {
    PictureKind kind{};
    if (!PictureKindForName("." + option, &kind))
        throw UsageError("--format is bmp, png or jpg, not '" + option + "'");
    return kind;
}

} // namespace

FrameNames::FrameNames(const std::string& target, const std::string& formatOption, bool mjpeg) {
    const bool given = !formatOption.empty();
    const PictureKind option = given ? FormatNamed(formatOption) : PictureKind::kBmp;
    if (target.find('%') == std::string::npos) {
        kind_ = given ? option : mjpeg ? PictureKind::kJpeg : PictureKind::kBmp;
        folder_ = target;
        prefix_ = target + "/frame_";
        suffix_ = std::string(".") + PictureExtension(kind_);
        width_ = 6;
        zeros_ = true;
        return;
    }
    const std::size_t slash = target.find_last_of(kFolderSeparators);
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // This looks at the first percent sign, so one in the folder part is refused even when it is
    // doubled.
    if (target.find('%') < nameStart) throw UsageError(kPatternRule);
    // The folder part without its last separator, but for the root ("/x")
    // and a drive ("C:x"), which are folders with it.
    if (slash != std::string::npos)
        folder_ = target.substr(0, slash == 0 || target[slash] == ':' ? slash + 1 : slash);
    // Literal text before and after the one conversion, %% unescaped.
    std::string* text = &prefix_;
    bool converted = false;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            *text += target[i];
            continue;
        }
        if (i + 1 < target.size() && target[i + 1] == '%') {
            *text += '%';
            ++i;
            continue;
        }
        if (converted) throw UsageError(kPatternRule);
        std::size_t j = i + 1;
        if (j < target.size() && target[j] == '0') {
            zeros_ = true;
            ++j;
        }
        // Reading stops once the width passes 20, so a long run of digits cannot overflow: %021d
        // stops at 21 and is refused below.
        while (j < target.size() && target[j] >= '0' && target[j] <= '9' && width_ <= 20)
            width_ = width_ * 10 + static_cast<unsigned>(target[j++] - '0');
        if (width_ > 20 || j >= target.size() || (target[j] != 'd' && target[j] != 'u'))
            throw UsageError(kPatternRule);
        converted = true;
        text = &suffix_;
        // j is at the d or u; the loop's own ++i steps past it, and the text that follows goes to
        // suffix_.
        i = j;
    }
    if (!converted) throw UsageError(kPatternRule);
    PictureKind named{};
    const bool hasKind = PictureKindForName(suffix_, &named);
    if (hasKind && given && named != option)
        throw UsageError(std::string("--format ") + formatOption + " does not match the name " +
                         "pattern's extension (" + PictureKindName(named) + ")");
    // mjpeg has no say for a pattern: the kind comes from the extension or the option, never from
    // a default.
    if (!hasKind && !given)
        throw UsageError("the name pattern ends in none of .bmp, .png, .jpg: give --format");
    kind_ = hasKind ? named : option;
}

std::string FrameNames::Name(std::uint32_t frame) const {
    std::string digits = std::to_string(frame);
    // Only shorter numbers are padded: with %06d, 12 becomes 000012 and 1234567 stays whole. The
    // test also keeps the unsigned subtraction from wrapping.
    if (digits.size() < width_) digits.insert(0, width_ - digits.size(), zeros_ ? '0' : ' ');
    return prefix_ + digits + suffix_;
}

} // namespace zebavi::tool
