// The tools the model may ask the page for, and how each is described to the model.
import type { ToolDefinition } from '../../core/model/ai-types';

export enum AiToolName {
  UPSERT_AGENT = 'upsertAgent',
  GET_USER_ACTIVE_TASKS = 'getUserActiveTasks',
  GET_USER_ENTRIES = 'getUserEntries',
  GET_TEAM_ENTRIES = 'getTeamEntries',
  GET_TODAY_TYPE_ENTRIES = 'getTodayTypeEntries',
  GET_TODAY_TYPE_TEAM_ENTRIES = 'getTodayTypeTeamEntries',
  CREATE_TODAY_ENTRY = 'createTodayEntry',
  CREATE_NOTE_ENTRY = 'createNoteEntry',
  CREATE_TASK = 'createTask',
  CREATE_GOAL_REPORT = 'createGoalReport',
  FETCH_WEB_CONTENT = 'fetchWebContent',
  SELECT_ACTIVE_TASKS = 'selectActiveTasks',
  GENERATE_IMAGE = 'generateImage',
  SEARCH_AI_CHAT_HISTORY = 'searchAiChatHistory',
  GET_USER_MICROSOFT_CALENDAR_ITEMS = 'getUserMicrosoftCalendarEvents',
  GET_ENTRIES = 'getEntries',
}

const text = (description: string) => ({ type: 'string', description });

function tool(name: AiToolName, description: string, parameters: Record<string, unknown>): ToolDefinition {
  return { type: 'function', function: { name, description, parameters: { type: 'object', ...parameters } } };
}

const STATUSES = ['BACKLOG', 'TODO', 'IN_PROGRESS', 'IN_REVIEW', 'COMPLETED', 'CANCELED'];
const answer = (question: number) => `Processed user answer to qustion ${question})`;

export const AVAILABLE_TOOLS: Readonly<Partial<Record<AiToolName, ToolDefinition>>> = {
  [AiToolName.GET_USER_MICROSOFT_CALENDAR_ITEMS]: tool(
    AiToolName.GET_USER_MICROSOFT_CALENDAR_ITEMS,
    'Retrieves and returns a list of user microsoft calendars containing calendar events for the user. Used for reference or displaying calendar information.',
    {
      properties: {
        startDate: text('Start date in ISO format (YYYY-MM-DD) If not provided, defaults to current date.'),
        endDate: text('End date in ISO format (YYYY-MM-DD). If not provided, defaults to current date + 1 day.'),
      },
    },
  ),
  [AiToolName.GET_USER_ACTIVE_TASKS]: tool(
    AiToolName.GET_USER_ACTIVE_TASKS,
    'Retrieves and returns a list of all active tasks assigned to the user. Used for reference or displaying task information.',
    { properties: {}, additionalProperties: false },
  ),
  [AiToolName.GET_ENTRIES]: tool(
    AiToolName.GET_ENTRIES,
    'Get entries within a date range relative to today with various filters',
    {
      properties: {
        daysRange: {
          type: 'number',
          description:
            'Number of days to fetch entries for, relative to today. Positive for future, negative for past, 0 for today only.',
        },
        entryType: {
          type: 'string',
          enum: ['all', 'today'],
          description: 'Type of entries to fetch. "all" for all types, "today" for only today entries.',
        },
        scope: {
          type: 'string',
          enum: ['user', 'team'],
          description: 'Scope of entries to fetch. "user" for current user entries, "team" for all team entries.',
        },
      },
      required: ['daysRange', 'entryType', 'scope'],
    },
  ),
  [AiToolName.CREATE_TODAY_ENTRY]: tool(
    AiToolName.CREATE_TODAY_ENTRY,
    'Create daily updates/standups. It allows users to document their daily activities, challenges, or plans and provides the option to link specific tasks to the entry. This tool is intended for structured, recurring updates, such as daily standups, where capturing and organizing daily work details is the primary focus.',
    {
      properties: {
        text: text('The raw summarized text of the daily update.'),
        date: text(
          'The date for which the daily update is created. It must be in ISO 8601 format: YYYY-MM-DDTHH:mm:ss.sssZ',
        ),
        tasks: {
          type: 'array',
          description:
            'Array of tasks added to entry that user is going to do today (not previously completed tasks). Empty Array if no task for today was added to entry.',
          items: {
            type: 'object',
            properties: {
              id: text('Id of task'),
              status: { type: 'string', description: 'Status of related task', enum: STATUSES },
            },
            required: ['id', 'status'],
          },
        },
      },
      required: ['text', 'tasks', 'date'],
    },
  ),
  [AiToolName.CREATE_NOTE_ENTRY]: tool(
    AiToolName.CREATE_NOTE_ENTRY,
    "Create general notes with a title and text. It is ideal for capturing thoughts, ideas, or any other information that doesn't require task assignments. This tool is more flexible and suited for informal or ad-hoc note-taking.",
    {
      properties: {
        title: text(
          'Title of new note. If not explicitly set, make short title that describes the content of the note.',
        ),
        text: text('Text/description of new note'),
      },
      required: ['title', 'text'],
    },
  ),
  [AiToolName.CREATE_TASK]: tool(AiToolName.CREATE_TASK, 'Create a new task', {
    properties: { title: text('Title of new task'), text: text('Description of new task') },
    required: ['title'],
  }),
  [AiToolName.CREATE_GOAL_REPORT]: tool(
    AiToolName.CREATE_GOAL_REPORT,
    'Create report of user goal after answering all questions. If it is suitable, prettier user answers but keep the same meaning. Strictly use camelCase for properties naming. For properties of type string, capitalize first letters and write it as sentences.',
    {
      properties: {
        goal: text(answer(1)),
        benefits: text(answer(2)),
        progressIndicator: text(answer(3)),
        currentProgress: { type: 'number', description: `${answer(4)} as positive integer between 0 and 100` },
        nextStep: text(answer(5)),
        feelings: text(answer(6)),
        advice: text('Your advice how to reach this goal'),
        encouragement: text('encourage the user to reach their goal'),
        title: text('short title that describes the set goal e.g. "Learn a new programming language"'),
      },
      required: [
        'goal',
        'benefits',
        'progressIndicator',
        'currentProgress',
        'nextStep',
        'feelings',
        'advice',
        'encouragement',
      ],
    },
  ),
  [AiToolName.FETCH_WEB_CONTENT]: tool(
    AiToolName.FETCH_WEB_CONTENT,
    'Fetch web content from an valid URL and return it in markdown format',
    { properties: { url: text('A search query or specific URL to fetch content from') }, required: ['url'] },
  ),
  [AiToolName.SELECT_ACTIVE_TASKS]: tool(
    AiToolName.SELECT_ACTIVE_TASKS,
    'Shows a task selector where the user chooses tasks from list of active tasks for daily update (standup). The selected tasks are immediately added to the daily update and sent back as response.',
    { properties: {} },
  ),
  [AiToolName.GENERATE_IMAGE]: tool(
    AiToolName.GENERATE_IMAGE,
    'Generates an image based on the provided input parameters. Returns the generated image URL or data.',
    { properties: { prompt: text('Prompt for image to generate') }, required: ['prompt'] },
  ),
  [AiToolName.SEARCH_AI_CHAT_HISTORY]: tool(
    AiToolName.SEARCH_AI_CHAT_HISTORY,
    'Search chat/conversation history using conversation mode to find relevant information.',
    { properties: { query: text('The search query to find relevant chat history') }, required: ['query'] },
  ),
  [AiToolName.UPSERT_AGENT]: tool(AiToolName.UPSERT_AGENT, 'Create or update an agent with the provided details.', {
    properties: {
      agentId: text('The unique identifier of the agent. If not provided, a new agent will be created.'),
      name: text('The name of the agent.'),
      instructions: text('The instructions for LLM agent.'),
      description: text('A brief description of the agent.'),
      skills: { type: 'array', items: { type: 'string' }, description: 'A list of skills the agent possesses.' },
      visibility: {
        type: 'string',
        enum: ['organization', 'public', 'private', 'unlisted'],
        description: 'The visibility of the agent. Default is "organization".',
      },
    },
    required: ['name', 'description', 'instructions'],
  }),
};
