// The keys of a run description as a program's own part reads them: the translation in
// progress (file, program, the positions being filled) and the typed readers of toml++ nodes,
// each stopping the run with one message that names the file, the line and the key.
#pragma once

#include "driver/run/rdprog.h"

#include <toml++/toml.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

// The translation in progress: the program's description, the file, the parameters being
// filled and the document read.
struct Rdctx {
    const Rdprog &G;
    std::string prog, file;
    double *P;
    std::set<int> given; // positions filled
    const toml::table *doc = nullptr;

    [[noreturn]] void fail(const toml::node *at, const std::string &key, const std::string &what) const;
    // How messages name the setting KEY at node AT: "FILE:LINE: KEY".
    std::string label(const toml::node *at, const std::string &key) const;
    // Position POS takes V from key KEY.
    void set(int pos, double v, const std::string &key);
};

namespace rdk {
std::string type_name(const toml::node &n);
// The section NAME of the document: a table, required.
const toml::table &section(const Rdctx &T, const toml::table &doc, const char *name);
// Every key of TB must be one of ALLOWED (SEC names the section in the message).
void only_keys(const Rdctx &T, const toml::table &tb, const std::string &sec,
               const std::vector<const char *> &allowed);
double number(const Rdctx &T, const toml::node &n, const std::string &key);
// The node of KEY in TB (null: none).
const toml::node *find(const toml::table &tb, const char *key);
double need_number(const Rdctx &T, const toml::table &tb, const std::string &sec, const char *key);
std::string string_of(const Rdctx &T, const toml::node &n, const std::string &key);
bool boolean(const Rdctx &T, const toml::node &n, const std::string &key);
// N numbers: an array of exactly N, or one number for all N.
std::vector<double> numbers(const Rdctx &T, const toml::table &tb, const std::string &sec, const char *key,
                            size_t N);
// One name or an array of names.
std::vector<std::string> names(const Rdctx &T, const toml::node &n, const std::string &key);
std::string upper(std::string s);
} // namespace rdk
