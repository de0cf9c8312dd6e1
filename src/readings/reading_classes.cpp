// The result classes of the meter readings and their collections.
#include "model/collection_members.hpp"
#include "wcorvelin/readings.hpp"

namespace wcv {

using model::addCommonMembers;
using model::addEnumeration;
using model::arg;
using model::asVariant;
using model::keyArg;
using model::money;
using model::objectArg;
using model::optionalKey;
using model::text;

// Builds one reading from seven values and passes it to addElement with the key. The values are
// copied as they come: nothing here checks the date text, the sign of the quantity or the range of
// Origem, so callers must validate beforehand if they need to.
std::shared_ptr<Leitura> LeituraCOL::Add(const std::string& Data, Currency Quantidade, const std::string& DocFact,
                                         bool Estimativa, std::int16_t Origem, const std::string& OrigemDesc,
                                         const std::string& RecID, std::string_view sKey) {
    auto e = std::make_shared<Leitura>();
    e->Data = Data;
    e->Quantidade = Quantidade;
    e->DocFact = DocFact;
    e->Estimativa = Estimativa;
    e->Origem = Origem;
    e->OrigemDesc = OrigemDesc;
    e->RecID = RecID;
    // The pointer is moved away here, so the result has to be what addElement returns; e must not
    // be used after this line.
    return addElement(std::move(e), sKey);
}

// Takes an element that the caller has already built. No copy of the object is made here, only the
// shared pointer is handed on, and the fields are neither filled in nor checked.
std::shared_ptr<CliLeituras> CliLeiturasCOL::AddObject(std::shared_ptr<CliLeituras> cObj, std::string_view sKey) {
    return addElement(std::move(cObj), sKey);
}

// Sixteen of the neighbouring parameters could be swapped without a compile error, because all
// seventeen values are strings. The order is three general fields, then seven MorFT fields, then
// the same seven for MorLE. The script binding in info() passes them by position, so a change of
// order here must be made there too.
std::shared_ptr<CliLeituras> CliLeiturasCOL::Add(
    const std::string& Produto, const std::string& ProdutoDesc, const std::string& Identificador,
    const std::string& MorFTDescricao, const std::string& MorFTMorada, const std::string& MorFTLocalidade,
    const std::string& MorFTCodPost, const std::string& MorFTCodPostDesc, const std::string& MorFTTelefone,
    const std::string& MorFTTlm, const std::string& MorLEDescricao, const std::string& MorLEMorada,
    const std::string& MorLELocalidade, const std::string& MorLECodPost, const std::string& MorLECodPostDesc,
    const std::string& MorLETelefone, const std::string& MorLETlm, std::string_view sKey) {
    // The three int_Error fields are not among the parameters, so a new element keeps the values
    // its own construction gave them.
    auto e = std::make_shared<CliLeituras>();
    e->Produto = Produto;
    e->ProdutoDesc = ProdutoDesc;
    e->Identificador = Identificador;
    e->MorFTDescricao = MorFTDescricao;
    e->MorFTMorada = MorFTMorada;
    e->MorFTLocalidade = MorFTLocalidade;
    e->MorFTCodPost = MorFTCodPost;
    e->MorFTCodPostDesc = MorFTCodPostDesc;
    e->MorFTTelefone = MorFTTelefone;
    e->MorFTTlm = MorFTTlm;
    e->MorLEDescricao = MorLEDescricao;
    e->MorLEMorada = MorLEMorada;
    e->MorLELocalidade = MorLELocalidade;
    e->MorLECodPost = MorLECodPost;
    e->MorLECodPostDesc = MorLECodPostDesc;
    e->MorLETelefone = MorLETelefone;
    e->MorLETlm = MorLETlm;
    return addElement(std::move(e), sKey);
}

// Unlike Add, this does not create the Leituras collection: the element arrives with whatever its
// Leituras pointer already holds, which may be null.
std::shared_ptr<IDLeituras> IDLeiturasCOL::AddObject(std::shared_ptr<IDLeituras> cObj, std::string_view sKey) {
    return addElement(std::move(cObj), sKey);
}

// Creates an element that has an identifier and no readings yet. The readings are added afterwards
// through the Leituras member of the returned element.
std::shared_ptr<IDLeituras> IDLeiturasCOL::Add(const std::string& Identificador, std::string_view sKey) {
    auto e = std::make_shared<IDLeituras>();
    e->Identificador = Identificador;
    // Gives each new element its own empty collection, so that a caller can add readings to it
    // straight away and two elements never share one list. Without this line Leituras would depend
    // on how IDLeituras initialises itself.
    e->Leituras = std::make_shared<LeituraCOL>();
    return addElement(std::move(e), sKey);
}

// The table is built on the first call and kept for the rest of the program, so the returned
// reference stays valid. Each entry pairs a published name with a member pointer; the compiler
// cannot tell if a string is paired with the wrong member of the same type.
const ClassInfo& CliLeituras::info() {
    static const ClassInfo ci = ClassBuilder<CliLeituras>("CliLeituras")
                                    .prop("int_ErrorDesc", &CliLeituras::int_ErrorDesc)
                                    .prop("int_ErrorCode", &CliLeituras::int_ErrorCode)
                                    .prop("int_Error", &CliLeituras::int_Error)
                                    .prop("MorLETlm", &CliLeituras::MorLETlm)
                                    .prop("MorLETelefone", &CliLeituras::MorLETelefone)
                                    .prop("MorLECodPostDesc", &CliLeituras::MorLECodPostDesc)
                                    .prop("MorLECodPost", &CliLeituras::MorLECodPost)
                                    .prop("MorLELocalidade", &CliLeituras::MorLELocalidade)
                                    .prop("MorLEMorada", &CliLeituras::MorLEMorada)
                                    .prop("MorLEDescricao", &CliLeituras::MorLEDescricao)
                                    .prop("MorFTTlm", &CliLeituras::MorFTTlm)
                                    .prop("MorFTTelefone", &CliLeituras::MorFTTelefone)
                                    .prop("MorFTCodPostDesc", &CliLeituras::MorFTCodPostDesc)
                                    .prop("MorFTCodPost", &CliLeituras::MorFTCodPost)
                                    .prop("MorFTLocalidade", &CliLeituras::MorFTLocalidade)
                                    .prop("MorFTMorada", &CliLeituras::MorFTMorada)
                                    .prop("MorFTDescricao", &CliLeituras::MorFTDescricao)
                                    .prop("Identificador", &CliLeituras::Identificador)
                                    .prop("ProdutoDesc", &CliLeituras::ProdutoDesc)
                                    .prop("Produto", &CliLeituras::Produto)
                                    .build();
    return ci;
}

// Lists the same seven fields that LeituraCOL::Add fills, in reverse order. A field added to one
// place needs adding to the other as well.
const ClassInfo& Leitura::info() {
    static const ClassInfo ci = ClassBuilder<Leitura>("Leitura")
                                    .prop("RecID", &Leitura::RecID)
                                    .prop("OrigemDesc", &Leitura::OrigemDesc)
                                    .prop("Origem", &Leitura::Origem)
                                    .prop("Estimativa", &Leitura::Estimativa)
                                    .prop("DocFact", &Leitura::DocFact)
                                    .prop("Quantidade", &Leitura::Quantidade)
                                    .prop("Data", &Leitura::Data)
                                    .build();
    return ci;
}

// Leituras is registered with ref and the class name LeituraCOL because it holds an object,
// whereas the other entries are plain values. That name must match the one LeituraCOL::info()
// gives its builder.
const ClassInfo& IDLeituras::info() {
    static const ClassInfo ci = ClassBuilder<IDLeituras>("IDLeituras")
                                    .prop("int_ErrorDesc", &IDLeituras::int_ErrorDesc)
                                    .prop("int_ErrorCode", &IDLeituras::int_ErrorCode)
                                    .prop("int_Error", &IDLeituras::int_Error)
                                    .ref("Leituras", &IDLeituras::Leituras, "LeituraCOL")
                                    .prop("Identificador", &IDLeituras::Identificador)
                                    .build();
    return ci;
}

const ClassInfo& LeituraCOL::info() {
    // The lambda is called on the spot, which lets the builder be filled in several statements
    // while ci stays const and is still initialised only once.
    static const ClassInfo ci = [] {
        ClassBuilder<LeituraCOL> b("LeituraCOL");
        b.method("Add",
                 {text("Data"), money("Quantidade"), text("DocFact"), arg("Estimativa", ValueKind::Boolean),
                  arg("Origem", ValueKind::Integer), text("OrigemDesc"), text("RecID"), optionalKey()},
                 [](LeituraCOL& c, std::vector<Variant>& a) {
                     // The indexes follow the parameter list above: a[0] is Data, a[4] is Origem,
                     // narrowed to 16 bits, and a[7] is the optional key. Each conversion must
                     // suit the kind declared at the same position.
                     return asVariant(c.Add(a[0].toString(), a[1].toCurrency(), a[2].toString(), a[3].toBool(),
                                            a[4].toInt16(), a[5].toString(), a[6].toString(), keyArg(a[7])));
                 });
        addCommonMembers(b);
        // The callback appends through appendExisting, since this class publishes no AddObject,
        // and it passes no key along with the element.
        addEnumeration<LeituraCOL, Leitura>(
            b, "Leitura", [](LeituraCOL& c, std::shared_ptr<Leitura> e) { c.appendExisting(std::move(e)); });
        return b.build();
    }();
    return ci;
}

const ClassInfo& CliLeiturasCOL::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<CliLeiturasCOL> b("CliLeiturasCOL");
        b.method("AddObject", {arg("cObj", ValueKind::Object, "CliLeituras"), optionalKey()},
                 [](CliLeiturasCOL& c, std::vector<Variant>& a) {
                     // objectArg turns the first argument into a typed pointer before the C++
                     // method sees it, and keyArg does the same job for the key.
                     return asVariant(c.AddObject(objectArg<CliLeituras>(a[0]), keyArg(a[1])));
                 });
        std::vector<ParamInfo> params;
        // The names are in the order of the C++ parameters of Add. All seventeen are text, so a
        // loop can declare them; the position in this list decides which argument each name stands
        // for.
        for (const char* n : {"Produto", "ProdutoDesc", "Identificador", "MorFTDescricao", "MorFTMorada",
                              "MorFTLocalidade", "MorFTCodPost", "MorFTCodPostDesc", "MorFTTelefone", "MorFTTlm",
                              "MorLEDescricao", "MorLEMorada", "MorLELocalidade", "MorLECodPost", "MorLECodPostDesc",
                              "MorLETelefone", "MorLETlm"})
            params.push_back(text(n));
        // The key comes last, after the seventeen texts at 0 to 16, which puts it at index 17.
        params.push_back(optionalKey());
        b.method("Add", params, [](CliLeiturasCOL& c, std::vector<Variant>& a) {
            std::vector<std::string> t;
            // The bound 17 must equal the number of names in the list above. With a larger bound
            // the loop would convert the key as text; with a smaller one t[16] below would read
            // past the end of the vector.
            for (int i = 0; i < 17; ++i) t.push_back(a[i].toString());
            return asVariant(c.Add(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12],
                                   t[13], t[14], t[15], t[16], keyArg(a[17])));
        });
        addCommonMembers(b);
        // Elements supplied through this callback go in by AddObject with its default key.
        addEnumeration<CliLeiturasCOL, CliLeituras>(
            b, "CliLeituras", [](CliLeiturasCOL& c, std::shared_ptr<CliLeituras> e) { c.AddObject(std::move(e)); });
        return b.build();
    }();
    return ci;
}

const ClassInfo& IDLeiturasCOL::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<IDLeiturasCOL> b("IDLeiturasCOL");
        b.method("AddObject", {arg("cObj", ValueKind::Object, "IDLeituras"), optionalKey()},
                 [](IDLeiturasCOL& c, std::vector<Variant>& a) {
                     return asVariant(c.AddObject(objectArg<IDLeituras>(a[0]), keyArg(a[1])));
                 });
        // Only the identifier and the key are published, because Add creates the readings
        // collection itself.
        b.method("Add", {text("Identificador"), optionalKey()}, [](IDLeiturasCOL& c, std::vector<Variant>& a) {
            return asVariant(c.Add(a[0].toString(), keyArg(a[1])));
        });
        addCommonMembers(b);
        addEnumeration<IDLeiturasCOL, IDLeituras>(
            b, "IDLeituras", [](IDLeiturasCOL& c, std::shared_ptr<IDLeituras> e) { c.AddObject(std::move(e)); });
        return b.build();
    }();
    return ci;
}

} // namespace wcv
