#!/usr/bin/env python3
"""A stand-in for the tax authority's web services, for the tests.

HTTPS on the loopback with its own certificate; it asks for a client
certificate signed by (or equal to) one of the given client certificates.
Every request is checked (the envelope against the schema of the services'
published formats in schema/at.xsd beside this file, the SOAPAction of its
service, the authority's user token: the AES key deciphered with the
authority's private key, the password and the Created time stamp deciphered
with it) and recorded as one JSON line. A request that fails the check gets a
SOAP fault, as the service gives. The answers are in the services' own
formats: <Operation>Response/Response {CodigoResposta, Mensagem, DataOperacao}
of the invoice service, envioDocumentoTransporteResponseElem {ResponseStatus
{ReturnCode, ReturnMessage}, DocumentNumber, ATCUD, ATDocCodeID} of the
transport service (whose envelope also carries a header entry of its own).
They follow a script read afresh for every request,
{"gen": g, "items": [...]}; request n since generation g was written gets
item n (the last one again past the end). An item may hold:
  code, message, atdoccode   the answer (atdoccode: transport answers)
  prefix                     the prefix of the service's namespace in the
                             answer ("" declares it as the default namespace)
  delay                      seconds to wait before answering
  drop                       close the connection without an answer
  fault                      answer with a SOAP fault holding this text
  authfault                  answer with the authentication fault: an object
                             {code, message, tries}
  http, raw                  answer with this HTTP status and raw body
"""
import argparse
import base64
import datetime
import json
import os
import socket
import ssl
import sys
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from lxml import etree

from cryptography.hazmat.primitives import padding, serialization
from cryptography.hazmat.primitives.asymmetric import padding as apadding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
WSS = "http://schemas.xmlsoap.org/ws/2002/12/secext"
FAT = "http://factemi.at.min_financas.pt/documents"
TRANSP = "https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/"

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema", "at.xsd")

args = None
private_key = None
schema = None
lock = threading.Lock()
counters = {}


def local(tag):
    return tag.split("}", 1)[1] if "}" in tag else tag


def aes_decrypt(key, b64):
    data = base64.b64decode(b64)
    d = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    raw = d.update(data) + d.finalize()
    u = padding.PKCS7(128).unpadder()
    return (u.update(raw) + u.finalize()).decode("utf-8")


def check_schema(body):
    """'' when the envelope follows the services' published formats."""
    try:
        doc = etree.fromstring(body.encode("utf-8"), etree.XMLParser(resolve_entities=False, no_network=True))
    except etree.XMLSyntaxError as e:
        return "not XML: %s" % e
    with lock:
        ok = schema.validate(doc)
        errors = "; ".join("line %d: %s" % (e.line, e.message) for e in schema.error_log)
    return "" if ok else "schema: " + errors


def check(body, record, soapaction):
    """Checks the envelope; returns '' when sound, else the reason."""
    try:
        root = ET.fromstring(body)
    except ET.ParseError as e:
        return "not XML: %s" % e
    reason = check_schema(body)
    if reason:
        return reason
    if root.tag != "{%s}Envelope" % SOAP:
        return "not a SOAP envelope"
    tok = root.find("{%s}Header/{%s}Security/{%s}UsernameToken" % (SOAP, WSS, WSS))
    if tok is None:
        return "no UsernameToken"
    get = lambda n: (tok.findtext("{%s}%s" % (WSS, n)) or "")
    record["username"] = get("Username")
    try:
        key = private_key.decrypt(base64.b64decode(get("Nonce")), apadding.PKCS1v15())
    except Exception as e:  # noqa: BLE001
        return "Nonce cannot be deciphered: %s" % e
    if len(key) != 16:
        return "Nonce is not an AES-128 key"
    try:
        record["password"] = aes_decrypt(key, get("Password"))
        created = aes_decrypt(key, get("Created"))
    except Exception as e:  # noqa: BLE001
        return "Password or Created cannot be deciphered: %s" % e
    record["created"] = created
    try:
        when = datetime.datetime.strptime(created, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        return "Created is not a UTC time stamp"
    if abs((datetime.datetime.now(datetime.timezone.utc) - when).total_seconds()) > 600:
        return "Created is not current"
    b = root.find("{%s}Body" % SOAP)
    if b is None or len(b) != 1:
        return "the body does not hold one request"
    req = b[0]
    record["operation"] = local(req.tag)
    ns = req.tag[1:].split("}", 1)[0] if req.tag.startswith("{") else ""
    record["namespace"] = ns
    if ns not in (FAT, TRANSP):
        return "unknown service namespace"
    wanted = '"%s"' % (TRANSP if ns == TRANSP else "")
    if soapaction != wanted:
        return "SOAPAction %s, not %s" % (soapaction, wanted)
    values = {}
    for el in req.iter():
        if len(el) == 0 and el is not req:
            values.setdefault(local(el.tag), el.text or "")
    record["values"] = values
    return ""


def esc(s):
    return str(s).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def answer_xml(operation, namespace, item):
    code = item.get("code", 0)
    msg = item.get("message", "OK")
    prefix = item.get("prefix", "ns2")
    q = (prefix + ":") if prefix else ""
    decl = ' xmlns%s="%s"' % ((":" + prefix) if prefix else "", namespace)
    header = ""
    if namespace == TRANSP:
        # The service's answer element is qualified, its children are not.
        if not prefix:
            return fault_xml("a transport answer needs a prefix")
        inner = ("<%senvioDocumentoTransporteResponseElem%s><ResponseStatus><ReturnCode>%s</ReturnCode>"
                 "<ReturnMessage>%s</ReturnMessage></ResponseStatus><DocumentNumber>%s</DocumentNumber>"
                 "<ATCUD>%s</ATCUD>%s</%senvioDocumentoTransporteResponseElem>"
                 % (q, decl, code, esc(msg), esc(item.get("document", "GR A/1")), esc(item.get("atcud", "0")),
                    ("<ATDocCodeID>%s</ATDocCodeID>" % esc(item["atdoccode"])) if item.get("atdoccode") else "", q))
        header = ("<env:Header><work:WorkContext xmlns:work=\"http://oracle.com/weblogic/soap/workarea/\">"
                  "cm9PdDBhQ3R4</work:WorkContext></env:Header>")
    else:
        name = operation[:-len("Request")] + "Response" if operation.endswith("Request") else operation + "Response"
        when = datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3]
        inner = ("<%s%s%s><%sResponse><%sCodigoResposta>%s</%sCodigoResposta><%sMensagem>%s</%sMensagem>"
                 "<%sDataOperacao>%s</%sDataOperacao></%sResponse></%s%s>"
                 % (q, name, decl, q, q, code, q, q, esc(msg), q, q, when, q, q, q, name))
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"%s\">%s<env:Body>%s</env:Body>"
            "</env:Envelope>" % (SOAP, header, inner))


def fault_xml(text, code="env:Client", detail=""):
    return ("<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"%s\"><env:Body><env:Fault><faultcode>%s</faultcode>"
            "<faultstring>%s</faultstring>%s</env:Fault></env:Body></env:Envelope>" % (SOAP, code, esc(text), detail))


def auth_fault_xml(f):
    detail = ("<detail><Code>%s</Code><Message>%s</Message><NumberOfTriesRemaining>%s</NumberOfTriesRemaining>"
              "</detail>" % (esc(f.get("code", -1)), esc(f.get("message", "")), esc(f.get("tries", 0))))
    return fault_xml("Authentication failed", "env:Client.Authentication", detail)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A client that stops sending is given up after a minute.
    timeout = 60

    def setup(self):
        # The TLS handshake is made here, in the connection's own thread, so
        # that a client that connects and says nothing holds up no other.
        self.request.settimeout(self.timeout)
        self.request.do_handshake()
        super().setup()

    def log_message(self, *a):
        pass

    def send(self, status, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        try:
            with open(args.script, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            data = {}
        script = data.get("items", [])
        with lock:
            n = counters.get(data.get("gen", 0), 0)
            counters[data.get("gen", 0)] = n + 1
        item = script[min(n, len(script) - 1)] if script else {}
        cert = self.connection.getpeercert() or {}
        cn = ""
        for part in cert.get("subject", ()):
            for k, v in part:
                if k == "commonName":
                    cn = v
        record = {"n": n, "path": self.path, "soapaction": self.headers.get("SOAPAction", ""),
                  "client": cn, "body": body}
        reason = check(body, record, self.headers.get("SOAPAction", ""))
        record["check"] = reason or "ok"
        with lock:
            with open(args.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(record, ensure_ascii=False) + "\n")
        if reason:
            self.send(500, fault_xml("Pedido inválido: " + reason))
            return
        if item.get("delay"):
            time.sleep(float(item["delay"]))
        if item.get("drop"):
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.close_connection = True
            return
        if "fault" in item:
            self.send(500, fault_xml(item["fault"]))
        elif "authfault" in item:
            self.send(500, auth_fault_xml(item["authfault"]))
        elif "http" in item:
            self.send(int(item["http"]), item.get("raw", ""))
        else:
            self.send(200, answer_xml(record.get("operation", ""), record.get("namespace", ""), item))


def end_with_parent():
    """Ends this process once the process that started it has gone (killed
    at a test's time-out, say), so that no stand-in outlives its test."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that broke off its connection or its handshake (a refused
        # certificate) is no fault of the stand-in's.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)


def main():
    global args, private_key, schema
    p = argparse.ArgumentParser()
    for a in ("cert", "key", "client_ca", "at_key", "script", "record", "port_file"):
        p.add_argument("--" + a.replace("_", "-"), required=True)
    args = p.parse_args()
    end_with_parent()
    schema = etree.XMLSchema(etree.parse(SCHEMA))
    with open(args.at_key, "rb") as f:
        private_key = serialization.load_pem_private_key(f.read(), password=None)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    ctx.verify_mode = ssl.CERT_REQUIRED
    ctx.load_verify_locations(args.client_ca)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
