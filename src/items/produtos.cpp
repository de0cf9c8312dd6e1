// The item class Produtos (include/wcorvelin/items.hpp). Until each method's
// body is in place it answers a clear refusal in its error triple (or text).
#include "wcorvelin/items.hpp"

#include "frame/sql_helper.hpp"

namespace wcv {

namespace {

constexpr std::int32_t kNotBuiltCode = err::NotSupported;
constexpr const char* kNotBuiltText = "Produtos: método ainda não disponível nesta versão";

template <class R> std::shared_ptr<R> notBuilt() {
    auto r = std::make_shared<R>();
    r->int_Error = true;
    r->int_ErrorCode = kNotBuiltCode;
    r->int_ErrorDesc = kNotBuiltText;
    return r;
}

std::shared_ptr<cItems> notBuiltList() {
    auto list = std::make_shared<cItems>();
    list->AddObject(notBuilt<cItem>());
    return list;
}

} // namespace

Produtos::Produtos() : sql_(std::make_unique<SQL>()) {}
Produtos::~Produtos() = default;

std::shared_ptr<cItem> Produtos::Items_getItemByName(const std::string&, const std::string&, const std::string&,
                                                     const std::string&, const std::shared_ptr<cItem>&, bool) {
    return notBuilt<cItem>();
}

std::shared_ptr<cItem> Produtos::Items_Create(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::shared_ptr<cItem>&) {
    return notBuilt<cItem>();
}

std::shared_ptr<cItem> Produtos::Items_getItemByID(const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, bool) {
    return notBuilt<cItem>();
}

std::shared_ptr<cItem> Produtos::Items_Update(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::shared_ptr<cItem>&) {
    return notBuilt<cItem>();
}

std::string Produtos::Items_Delete(const std::string&, const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
    return kNotBuiltText;
}

std::shared_ptr<cItems> Produtos::Items_ListAll(const std::string&, const std::string&, const std::string&,
                                                const std::string&, const std::string&, const std::string&,
                                                const std::string&, bool, bool, bool, bool, const std::string&,
                                                std::int16_t) {
    return notBuiltList();
}

std::string Produtos::Items_UpdatePic(const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&, const std::string&) {
    return kNotBuiltText;
}

std::string Produtos::Items_GetPic(const std::string&, const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
    return kNotBuiltText;
}

std::shared_ptr<cEquivalentItemsCOL>
Produtos::Items_GetEquivalentItemsBase(const std::string&, const std::string&, const std::string&,
                                       const std::string&, const std::string&, const std::string&,
                                       const std::string&, const std::string&, const std::string&,
                                       const std::string&, bool, bool) {
    return notBuilt<cEquivalentItemsCOL>();
}

std::shared_ptr<cItemReferences> Produtos::Items_GetReferences(const std::string&, const std::string&,
                                                               const std::string&, const std::string&,
                                                               const std::string&) {
    return notBuilt<cItemReferences>();
}

std::shared_ptr<cItems> Produtos::Items_ListAllCustomer(const std::string&, const std::string&, const std::string&,
                                                        const std::string&, const std::string&, const std::string&,
                                                        const std::string&, bool, bool, bool, bool,
                                                        const std::string&, std::int16_t, const std::string&, bool,
                                                        const std::string&, bool) {
    return notBuiltList();
}

const ClassInfo& Produtos::info() {
    static const ClassInfo ci = ClassBuilder<Produtos>("Produtos").build();
    return ci;
}

} // namespace wcv
