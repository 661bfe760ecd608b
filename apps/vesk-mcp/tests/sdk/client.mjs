// Drives vesk-mcp with the official MCP TypeScript SDK over stdio and prints what the client got
// as one JSON object. Usage: node client.mjs <path of vesk-mcp>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const transport = new StdioClientTransport({ command: process.argv[2], args: [], env: process.env, stderr: "inherit" });
const client = new Client({ name: "vesk-sdk-test", version: "1.0.0" });
await client.connect(transport);
const server = client.getServerVersion();
const tools = await client.listTools();
const search = await client.callTool({ name: "search_memory", arguments: { query: "widget", limit: 3 } });
const sources = await client.callTool({ name: "memory_sources", arguments: { node_id: 42 } });
let refused = null;
try {
  await client.callTool({ name: "memory_sources", arguments: {} });
} catch (e) {
  refused = { code: e.code, message: e.message };
}
await client.close();
console.log(JSON.stringify({ server, tools: tools.tools, search, sources, refused }));
