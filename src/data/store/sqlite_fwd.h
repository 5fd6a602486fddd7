#pragma once

// The database library's connection, named without its header: a header that only passes a
// connection through declares it so, and what screens and services include never brings the
// library in.
namespace SQLite {
class Database;
}
