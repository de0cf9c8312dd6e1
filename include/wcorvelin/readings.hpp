// The meter readings of metered supplies as a host sees them: the class
// LeiturasOP (a client's reading points, their reading history, the
// plausibility check of a new reading, and the insert and delete of the
// readings this service delivers) and its result classes CliLeituras,
// IDLeituras, Leitura and their collections.
//
// Every method takes first the four connection strings Server, Login,
// Password and Database, sets the call up, opens one connection of its own,
// does its work, closes everything and answers with its result; nothing is
// raised to the caller. The lists tell a failure by a last element carrying
// the error triple; the other methods answer a cTable whose Code and
// Description are "200" and "Ok" once the connection is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"
#include "wcorvelin/model.hpp"

namespace wcv {

class SQL;

// One reading point of a client: a meter of a metered item, with its billing
// address (MorFT...) and its meter address (MorLE...).
class CliLeituras : public AutoObject {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::string MorLETlm;
    std::string MorLETelefone;
    std::string MorLECodPostDesc;
    std::string MorLECodPost;
    std::string MorLELocalidade;
    std::string MorLEMorada;
    std::string MorLEDescricao;
    std::string MorFTTlm;
    std::string MorFTTelefone;
    std::string MorFTCodPostDesc;
    std::string MorFTCodPost;
    std::string MorFTLocalidade;
    std::string MorFTMorada;
    std::string MorFTDescricao;
    std::string Identificador;
    std::string ProdutoDesc;
    std::string Produto;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// One reading of a meter.
class Leitura : public AutoObject {
public:
    std::string RecID;      // "O" + record number (processed) or "P" + record number (received)
    std::string OrigemDesc; // name of the origin ("" for an unknown code)
    std::int16_t Origem = 0;
    bool Estimativa = false;
    std::string DocFact; // key of the invoice that billed it ("" when none)
    Currency Quantidade;
    std::string Data; // as stored ("yyyy-mm-dd")

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

class LeituraCOL : public TypedCollection<Leitura> {
public:
    std::shared_ptr<Leitura> Add(const std::string& Data, Currency Quantidade, const std::string& DocFact,
                                 bool Estimativa, std::int16_t Origem, const std::string& OrigemDesc,
                                 const std::string& RecID, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    void appendExisting(std::shared_ptr<Leitura> e) { addElement(std::move(e), {}); }
};

// The reading history of one meter. A new object has no Leituras collection.
class IDLeituras : public AutoObject {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::shared_ptr<LeituraCOL> Leituras;
    std::string Identificador;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

class CliLeiturasCOL : public TypedCollection<CliLeituras> {
public:
    std::shared_ptr<CliLeituras> AddObject(std::shared_ptr<CliLeituras> cObj, std::string_view sKey = {});
    std::shared_ptr<CliLeituras> Add(const std::string& Produto, const std::string& ProdutoDesc,
                                     const std::string& Identificador, const std::string& MorFTDescricao,
                                     const std::string& MorFTMorada, const std::string& MorFTLocalidade,
                                     const std::string& MorFTCodPost, const std::string& MorFTCodPostDesc,
                                     const std::string& MorFTTelefone, const std::string& MorFTTlm,
                                     const std::string& MorLEDescricao, const std::string& MorLEMorada,
                                     const std::string& MorLELocalidade, const std::string& MorLECodPost,
                                     const std::string& MorLECodPostDesc, const std::string& MorLETelefone,
                                     const std::string& MorLETlm, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

class IDLeiturasCOL : public TypedCollection<IDLeituras> {
public:
    std::shared_ptr<IDLeituras> AddObject(std::shared_ptr<IDLeituras> cObj, std::string_view sKey = {});
    // A member with Identificador set and a new, empty LeituraCOL.
    std::shared_ptr<IDLeituras> Add(const std::string& Identificador, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// The meter readings of the company database.
class LeiturasOP : public AutoObject {
public:
    LeiturasOP();
    ~LeiturasOP() override;

    // The reading points of client Cliente whose readings are collected,
    // by identifier; only meter Identificador when it is not empty; only
    // meters whose meter-address description is LIKE DescMoradaLeitura when
    // that is not empty.
    std::shared_ptr<CliLeiturasCOL> ListIdentificadores(std::string Server, std::string Login, std::string Password,
                                                        std::string Database, std::string Cliente,
                                                        std::string Identificador, std::string DescMoradaLeitura);
    // The processed readings and the received readings not yet integrated of
    // client Cliente, one member per meter, between the inclusive bounds
    // DataIni and DataFim ("yyyy-mm-dd"; an empty bound is not applied).
    std::shared_ptr<IDLeiturasCOL> ListLeituras(std::string Server, std::string Login, std::string Password,
                                                std::string Database, std::string Cliente, std::string Identificador,
                                                std::string DataIni, std::string DataFim, bool OrderAscending);
    // Whether a new reading is plausible against the meter's processed
    // readings: Code "200", or a warning "300" (consumption below the
    // recorded minimum), "301" (above the maximum), "302" (lower than the
    // last reading) with its six-line text. Writes nothing.
    std::shared_ptr<cTable> CheckLeitura(std::string Server, std::string Login, std::string Password,
                                         std::string Database, std::string Cliente, std::string Identificador,
                                         Currency Leitura);
    // Stores a reading of this service for today (server date), replacing a
    // pending reading of the meter stored the same day and not integrated.
    std::shared_ptr<cTable> InsertLeitura(std::string Server, std::string Login, std::string Password,
                                          std::string Database, std::string Cliente, std::string Identificador,
                                          Currency Leitura);
    // Deletes the reading RecID of client Cliente that this service stored:
    // a pending one while not integrated, a processed one while it is the
    // latest of its meter and not invoiced.
    std::shared_ptr<cTable> DeleteLeitura(std::string Server, std::string Login, std::string Password,
                                          std::string Database, std::string Cliente, std::string RecID);

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    SQL& sql();
    std::unique_ptr<SQL> sql_;
};

} // namespace wcv
