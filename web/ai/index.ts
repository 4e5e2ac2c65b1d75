// The AI request layer: what the rest of the client uses to reach the AI service.
export { useAIStream, startStreaming, asyncAIQuery, COMPLETE_PATH, FAILED_TOOL_RESULT } from './useAIStream';
export { useToolCallingName, setToolCallingName } from './tool-calling-name';
export { type ClientTool, type ClientToolSetBuilder } from './client-tools';
export { requestDataStream } from '../core/gateway/text-stream';
export { DataStreamError } from '../core/gateway/data-stream';
export type { ChatMessage, ToolCall, OnUpdate, StreamState, ToolDefinition } from '../core/model/ai-types';
