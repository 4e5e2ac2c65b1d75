// One SQLite connection per functions worker process. Every statement is parameterised and lives in
// the data-access module of its record kind; handlers never see SQL.
import Database from "better-sqlite3";
import * as fs from "node:fs";
import * as path from "node:path";
import { dataDirectory } from "../settings";
import { MIGRATIONS } from "./migrations";

export type Db = Database.Database;

let connection: Db | null = null;

function migrate(db: Db): void {
  db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)");
  // IMMEDIATE takes the write lock first, so two workers starting together cannot both apply a step.
  db.transaction(() => {
    const row = db.prepare("SELECT MAX(version) AS version FROM schema_migrations").get() as { version: number | null };
    const current = row.version ?? 0;
    MIGRATIONS.forEach((step, index) => {
      const version = index + 1;
      if (version <= current) return;
      if (typeof step === "string") db.exec(step);
      else step(db);
      db.prepare("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)").run(version, Date.now());
    });
  }).immediate();
}

export function openDatabase(file: string): Db {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  db.pragma("synchronous = NORMAL");
  db.pragma("busy_timeout = 5000");
  db.pragma("foreign_keys = ON");
  migrate(db);
  return db;
}

export function databaseFile(): string {
  return path.join(dataDirectory(), "service.sqlite");
}

export function db(): Db {
  if (!connection) connection = openDatabase(databaseFile());
  return connection;
}

// Runs fn in one write transaction; an exception rolls everything back.
export function inTransaction<T>(fn: () => T): T {
  return db().transaction(fn).immediate();
}

// A snapshot for reads only: it takes no write lock and needs no room on the disk.
export function inReadTransaction<T>(fn: () => T): T {
  return db().transaction(fn).deferred();
}

// Statements are compiled once per connection and reused.
const cache = new WeakMap<Db, Map<string, Database.Statement>>();
export function statement(sql: string): Database.Statement {
  const handle = db();
  let map = cache.get(handle);
  if (!map) {
    map = new Map();
    cache.set(handle, map);
  }
  let prepared = map.get(sql);
  if (!prepared) {
    prepared = handle.prepare(sql);
    map.set(sql, prepared);
  }
  return prepared;
}
