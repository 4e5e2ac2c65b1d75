// The client's callable table and the local service's callables name the same actions. The service
// is another package with its own build, so its table is read from its source here.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { CALLABLES, type CallableName } from '../core/gateway/callables';

const SERVICE_INDEX = join(__dirname, '../../emulators/functions/src/index.ts');

interface ServedCallable {
  key: string | null;
  actions: string[];
}

function propertyName(property: ts.ObjectLiteralElementLike): string {
  const name = property.name;
  if (name && (ts.isIdentifier(name) || ts.isStringLiteral(name))) return name.text;
  throw new Error(`An action of the service is named by ${property.getText()}, which this check cannot read`);
}

// Every `export const NAME = actionCallable("key", { ACTION: handler, ... })` and `plainCallable(handler)`.
function servedCallables(source: string): Map<string, ServedCallable> {
  const file = ts.createSourceFile(SERVICE_INDEX, source, ts.ScriptTarget.ES2022, true);
  const served = new Map<string, ServedCallable>();
  for (const statement of file.statements) {
    if (!ts.isVariableStatement(statement)) continue;
    for (const declaration of statement.declarationList.declarations) {
      const call = declaration.initializer;
      if (!call || !ts.isCallExpression(call) || !ts.isIdentifier(call.expression)) continue;
      const name = declaration.name.getText();
      if (call.expression.text === 'plainCallable') served.set(name, { key: null, actions: [] });
      if (call.expression.text !== 'actionCallable') continue;
      const [key, handlers] = call.arguments;
      if (!key || !ts.isStringLiteral(key) || !handlers || !ts.isObjectLiteralExpression(handlers)) {
        throw new Error(`${name}: actionCallable takes the key as text and the handlers as an object here`);
      }
      served.set(name, { key: key.text, actions: handlers.properties.map(propertyName) });
    }
  }
  return served;
}

// Actions the hosted service answers and the local stand-in does not; the client still sends them.
const HOSTED_ONLY: Partial<Record<CallableName, string[]>> = {
  labels: ['FETCH_LABELS'],
};

describe('callable actions', () => {
  const served = servedCallables(readFileSync(SERVICE_INDEX, 'utf8'));

  it('reads the service table', () => {
    expect(served.get('dailyInit')?.actions).toContain('INIT_APP');
    expect(served.get('dailyCreate')).toEqual({ key: null, actions: [] });
  });

  it("every callable the service answers is the client's, with the same action key", () => {
    const keys = [...served].map(([name, callable]) => [name, callable.key]);
    const declared = [...served.keys()].map((name) => [
      name,
      name in CALLABLES ? CALLABLES[name as CallableName].key : 'undeclared',
    ]);
    expect(keys).toEqual(declared);
  });

  it.each([...served.keys()])('%s: the service answers the actions the client declares', (name) => {
    const client: readonly string[] = CALLABLES[name as CallableName]?.actions ?? [];
    const hostedOnly = HOSTED_ONLY[name as CallableName] ?? [];
    expect([...served.get(name)!.actions].sort()).toEqual(
      client.filter((action) => !hostedOnly.includes(action)).sort(),
    );
  });

  it('every action left to the hosted service is one the client declares', () => {
    for (const [name, actions] of Object.entries(HOSTED_ONLY)) {
      expect(CALLABLES[name as CallableName].actions, name).toEqual(expect.arrayContaining(actions));
    }
  });
});
