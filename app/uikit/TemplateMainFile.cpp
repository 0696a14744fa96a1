#include "app/uikit/TemplateMainFile.h"

#include <QBuffer>
#include <QImageReader>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qb {
namespace {

// Builds the value tree straight from parser events, refusing depth beyond the cap before any
// deep tree exists.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    Value root;
    bool tooDeep = false;

    bool null() override { return put(Value()); }
    bool boolean(bool b) override { return put(Value(b)); }
    bool number_integer(number_integer_t i) override { return put(Value(std::int64_t{i})); }
    bool number_unsigned(number_unsigned_t u) override
    {
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return put(Value(static_cast<std::int64_t>(u)));
        return put(Value(std::uint64_t{u}));
    }
    bool number_float(number_float_t f, const string_t&) override { return put(Value(double{f})); }
    bool string(string_t& s) override { return put(Value(std::move(s))); }
    bool binary(binary_t&) override { return put(Value()); }
    bool start_object(std::size_t) override { return open(Value(Dictionary{})); }
    bool key(string_t& k) override
    {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array{})); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    std::vector<Value*> stack_;
    std::string key_;

    Value* place(Value v)
    {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value* top = stack_.back();
        if (auto* a = top->array()) {
            a->push_back(std::move(v));
            return &a->back();
        }
        auto& d = *top->dictionary();
        auto [it, inserted] = d.insert_or_assign(key_, std::move(v));
        return &it->second;
    }
    bool put(Value v)
    {
        place(std::move(v));
        return true;
    }
    bool open(Value v)
    {
        if (static_cast<int>(stack_.size()) >= kTemplateMainFileMaxDepth) {
            tooDeep = true;
            return false;
        }
        stack_.push_back(place(std::move(v)));
        return true;
    }
    bool close()
    {
        stack_.pop_back();
        return true;
    }
};

}  // namespace

std::optional<Dictionary> readTemplateDescription(std::string_view text)
{
    if (text.size() > kTemplateMainFileMaxBytes) return std::nullopt;
    ValueBuilder builder;
    // Not strict: whatever follows the first value is ignored.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/false, /*ignore_comments=*/true);
    if (!ok || builder.tooDeep) return std::nullopt;
    const Value* description = builder.root.find("TemplateDescription");
    if (!description || !description->isDictionary()) return std::nullopt;
    return *description->dictionary();
}

QImage readTemplateThumbnail(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kTemplateThumbnailAllocationLimitMB);
    const QSize size = reader.size();
    // Refuse before decoding when the header already says it is too large.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 >
                              qint64(kTemplateThumbnailAllocationLimitMB) * 1024 * 1024)
        return {};
    return reader.read();
}

}  // namespace qb
