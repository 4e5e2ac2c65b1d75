// The tool calls of one stream, put together from the partial calls its chunks carried.
import type { StreamChoice, ToolCall } from '../core/model/ai-types';

interface Building {
  call: ToolCall;
  // The arguments still hold the "{}" that stands in until real argument text arrives.
  placeholder: boolean;
}

function started(id: string): Building {
  return { call: { id, type: 'function', function: { name: '', arguments: '' } }, placeholder: false };
}

function apply(building: Building, fn: { name?: string; arguments?: string }): void {
  if (fn.name) building.call.function.name = fn.name;
  const fragment = fn.arguments;
  if (fragment) {
    if (building.placeholder) building.call.function.arguments = '';
    building.call.function.arguments += fragment;
    building.placeholder = false;
  } else if (building.call.function.arguments === '') {
    building.call.function.arguments = '{}';
    building.placeholder = true;
  }
}

function collect(chunks: readonly StreamChoice[]): Building[] {
  const built: Building[] = [];
  let current: Building | null = null;
  for (const chunk of chunks) {
    for (const partial of chunk.delta.tool_calls ?? []) {
      if (partial.id) {
        if (current) built.push(current);
        current = started(partial.id);
      }
      if (partial.function && current) apply(current, partial.function);
    }
  }
  if (current) built.push(current);
  return built;
}

// A call that never got a name continues the one before it.
function fold(built: Building[]): Building[] {
  const folded: Building[] = [];
  for (const building of built) {
    const previous = folded[folded.length - 1];
    if (building.call.function.name !== '') folded.push(building);
    else if (previous && !building.placeholder && building.call.function.arguments !== '') {
      if (previous.placeholder) previous.call.function.arguments = '';
      previous.call.function.arguments += building.call.function.arguments;
      previous.placeholder = false;
    }
  }
  return folded;
}

function reformatted(call: ToolCall): ToolCall {
  try {
    return {
      ...call,
      function: { ...call.function, arguments: JSON.stringify(JSON.parse(call.function.arguments), null, 2) },
    };
  } catch {
    console.warn(`The arguments of tool call ${call.id} are not JSON; they are sent as they came`);
    return call;
  }
}

export function mergeToolCallChunks(chunks: readonly StreamChoice[]): ToolCall[] {
  return fold(collect(chunks)).map((building) => reformatted(building.call));
}
