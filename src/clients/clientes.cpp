// The public client class Clientes.
#include "wcorvelin/clients.hpp"

#include "frame/sql_helper.hpp"

namespace wcv {

namespace {

constexpr std::int32_t kNotBuiltCode = 51;
constexpr const char* kNotBuiltText = "Clientes: este método ainda não está disponível.";

template <class R> std::shared_ptr<R> notBuilt() {
    auto r = std::make_shared<R>();
    r->int_Error = true;
    r->int_ErrorCode = kNotBuiltCode;
    r->int_ErrorDesc = kNotBuiltText;
    return r;
}

} // namespace

Clientes::Clientes() : sql_(std::make_unique<SQL>()) {}
Clientes::~Clientes() = default;

std::vector<std::shared_ptr<cClient>> Clientes::Clients_ListAll(const std::string&, const std::string&,
                                                                const std::string&, const std::string&, bool,
                                                                std::string&, std::string&, std::string&, bool,
                                                                std::string&, const std::string&, std::string&) {
    return {notBuilt<cClient>()};
}

std::shared_ptr<cClient> Clientes::Clients_Create(const std::string&, const std::string&, const std::string&,
                                                  const std::string&, std::shared_ptr<cClient>&) {
    return notBuilt<cClient>();
}

std::shared_ptr<cClient> Clientes::getClientByID(const std::string&, const std::string&, const std::string&,
                                                 const std::string&, const std::string&, bool) {
    return notBuilt<cClient>();
}

std::shared_ptr<cClient> Clientes::Clients_Update(const std::string&, const std::string&, const std::string&,
                                                  const std::string&, const std::shared_ptr<cClient>&) {
    return notBuilt<cClient>();
}

std::shared_ptr<cClient> Clientes::getClientByName(const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, bool) {
    return notBuilt<cClient>();
}

std::shared_ptr<cSaldoCliente> Clientes::getSaldoCliente(const std::string&, const std::string&, const std::string&,
                                                         const std::string&, const std::string&) {
    return notBuilt<cSaldoCliente>();
}

std::shared_ptr<cExtracto> Clientes::getExtractoCliente(const std::string&, const std::string&, const std::string&,
                                                        const std::string&, const std::string&, const std::string&,
                                                        const std::string&) {
    return notBuilt<cExtracto>();
}

std::shared_ptr<cClient> Clientes::ValidaPassword(const std::string&, const std::string&, const std::string&,
                                                  const std::string&, const std::string&, const std::string&) {
    return notBuilt<cClient>();
}

std::shared_ptr<cTable> Clientes::MudaPassword(const std::string&, const std::string&, const std::string&,
                                               const std::string&, const std::string&, const std::string&,
                                               const std::string&) {
    return notBuilt<cTable>();
}

const ClassInfo& Clientes::info() {
    static const ClassInfo ci = ClassBuilder<Clientes>("Clientes").build();
    return ci;
}

} // namespace wcv
