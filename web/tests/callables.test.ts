// The client and the local service build their callables from one table (contract/callables.ts): the
// service's compiler holds each callable's handlers to the table's actions. What it cannot see is
// read from the service's source here: that each callable is exported under the name it takes from
// the table, that every callable of the table is there, and that the handlers are the table's.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { CALLABLES, type CallableName } from '../core/gateway/callables';

const SERVICE_INDEX = join(__dirname, '../../emulators/functions/src/index.ts');

interface ServedCallable {
  /** The table's name the callable is built from, null for a callable without actions. */
  tableName: string | null;
  actions: string[];
}

function propertyName(property: ts.ObjectLiteralElementLike): string {
  const name = property.name;
  if (name && (ts.isIdentifier(name) || ts.isStringLiteral(name))) return name.text;
  throw new Error(`An action of the service is named by ${property.getText()}, which this check cannot read`);
}

// Every `export const NAME = actionCallable("name", { ACTION: handler, ... })` and `plainCallable(handler)`.
function servedCallables(source: string): Map<string, ServedCallable> {
  const file = ts.createSourceFile(SERVICE_INDEX, source, ts.ScriptTarget.ES2022, true);
  const served = new Map<string, ServedCallable>();
  for (const statement of file.statements) {
    if (!ts.isVariableStatement(statement)) continue;
    for (const declaration of statement.declarationList.declarations) {
      const call = declaration.initializer;
      if (!call || !ts.isCallExpression(call) || !ts.isIdentifier(call.expression)) continue;
      const name = declaration.name.getText();
      if (call.expression.text === 'plainCallable') served.set(name, { tableName: null, actions: [] });
      if (call.expression.text !== 'actionCallable') continue;
      const [tableName, handlers] = call.arguments;
      if (!tableName || !ts.isStringLiteral(tableName) || !handlers || !ts.isObjectLiteralExpression(handlers)) {
        throw new Error(`${name}: actionCallable takes the table's name as text and the handlers as an object here`);
      }
      served.set(name, { tableName: tableName.text, actions: handlers.properties.map(propertyName) });
    }
  }
  return served;
}

// Actions the hosted service answers and the local stand-in does not; the client still sends them.
const hostedOnly = (name: CallableName): readonly string[] => {
  const callable = CALLABLES[name];
  return 'hostedOnly' in callable ? callable.hostedOnly : [];
};

describe('callable actions', () => {
  const served = servedCallables(readFileSync(SERVICE_INDEX, 'utf8'));

  it('reads the service table', () => {
    expect(served.get('dailyInit')?.actions).toContain('INIT_APP');
    expect(served.get('dailyCreate')).toEqual({ tableName: null, actions: [] });
  });

  it("every callable the service answers is the client's, exported under the table's name", () => {
    const names = [...served].map(([name, callable]) => [name, callable.tableName ?? name]);
    const declared = [...served.keys()].map((name) => [name, name in CALLABLES ? name : 'undeclared']);
    expect(names).toEqual(declared);
    // A callable without actions is a plain one in the table too.
    for (const [name, callable] of served) {
      expect(CALLABLES[name as CallableName]?.key === null, name).toBe(callable.tableName === null);
    }
  });

  it('every callable of the table is served', () => {
    expect([...served.keys()].sort()).toEqual(Object.keys(CALLABLES).sort());
  });

  it.each([...served.keys()])('%s: the service answers the actions the client declares', (name) => {
    const client: readonly string[] = CALLABLES[name as CallableName]?.actions ?? [];
    const hosted = hostedOnly(name as CallableName);
    expect([...served.get(name)!.actions].sort()).toEqual(client.filter((action) => !hosted.includes(action)).sort());
  });

  it('every action left to the hosted service is one the client declares', () => {
    for (const name of Object.keys(CALLABLES) as CallableName[]) {
      expect(CALLABLES[name].actions, name).toEqual(expect.arrayContaining([...hostedOnly(name)]));
    }
  });
});
