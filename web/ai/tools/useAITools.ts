// The client-side tool set: what the page runs itself when the model asks for a tool by name.
import { useRuntimeConfig } from '../../core/config/runtime';
import { fetchReaderPage, requestImage } from '../../core/gateway/ai';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { entriesClient } from '../../core/gateway/callable-client';
import { sendAction } from '../../core/gateway/callables';
import { showToast } from '../../core/layout/toaster';
import { initialWorkProperties, StatusCategory } from '../../core/model/work-items';
import { reportError } from '../../core/report-error';
import { useDaily } from '../../core/store/useDaily';
import type { Widget } from '../../core/store/types';
import { celebrate } from '../../core/ui/celebration';
import { useWidgetOperations } from '../../core/widgets/widget-operations';
import type { GoalRecord } from '../../core/model/goal-record';
import type { ClientTool, ToolRunContext } from '../client-tools';
import { useSearch } from '../composables/useSearch';
import { GENERATING_IMAGE, setToolCallingName } from '../tool-calling-name';
import { entriesFilter, mapWidgetResultToValidEntry, paragraphDocument, todayEntryTitle } from './entry-summary';
import { useInteractiveTools } from './interactive';
import { AiToolName, AVAILABLE_TOOLS } from './names';

export const TOOL_FAILED_TOAST = 'Sorry! Something went wrong. Please try again later.';
export const GOAL_REPORT_FAILED = 'Failed to generate a Goal Report.';
export const SAVE_TASK_FAILED = 'Failed to save task. Please try again later.';
export const NO_ENTRIES = 'No entries found.';
export const AGENT_FAILED = 'An error occurred while upserting the agent.';
export const CHAT_HISTORY_FAILED = 'An error occurred while searching AI chat history.';
export const WEB_CONTENT_UNEXPECTED = 'An unexpected error occurred while fetching web content.';

type Args = Record<string, unknown>;

const str = (value: unknown): string => (typeof value === 'string' ? value : '');
const danger = (message: string) => showToast(message, { color: 'danger' }).catch(reportError);

/** The reader's address for a target: an absolute http(s) URL as is, anything else as a search. */
export function readerAddress(url: string, reader: string, searchEngine: string): string {
  let target: URL | null = null;
  try {
    target = new URL(url);
  } catch {
    target = null;
  }
  if (target && target.protocol !== 'http:' && target.protocol !== 'https:') {
    throw new Error(`Only http and https addresses can be fetched: ${target.protocol}`);
  }
  const address = target ? target.href : `${searchEngine}/search?q=${encodeURIComponent(url)}`;
  if (!reader) throw new Error('No page reader is configured');
  return `${reader}/${address}`;
}

/** Collapses every run of white space to one blank; a missing value reads "Unknown". */
export function profileText(fields: Array<[string, unknown]>): string {
  return fields
    .map(
      ([label, value]) =>
        `${label}${value === undefined || value === null || value === '' ? 'Unknown' : String(value)}`,
    )
    .join(', ')
    .replace(/\s+/g, ' ')
    .trim();
}

export async function useAITools() {
  const daily = useDaily();
  const user = useCurrentUser();
  const search = useSearch();
  const interactive = useInteractiveTools();
  const config = useRuntimeConfig();
  // The search client first, as every tool set does, waiting until the store can hand out a key.
  const client = await search.getClient();
  const organizationId = () => daily.activeOrganizationId.value ?? '';
  const uid = () => user.value?.uid ?? '';

  const widgets = useWidgetOperations({ daily });
  const store = async (request: Record<string, unknown>): Promise<Widget> => {
    const reply = await widgets.store(request);
    if (!reply.success || !reply.widget) throw new Error('The entry was not stored');
    return reply.widget;
  };

  const activeTasks = () =>
    daily.myAssignedTasks.value
      .map((hit) => hit.document)
      .filter(
        (task) =>
          (task.properties?.WORK as { status?: { value?: { category?: string } } } | undefined)?.status?.value
            ?.category === StatusCategory.Active,
      );

  async function createEntry(widget: Record<string, unknown>, kind: 'today' | 'note') {
    try {
      const stored = await store(widget);
      daily.addWidgetToLocalState(stored, kind);
      celebrate().catch(reportError);
      return mapWidgetResultToValidEntry(stored);
    } catch (error) {
      console.error(error);
      void danger(TOOL_FAILED_TOAST);
      return null;
    }
  }

  const tools: Record<string, ClientTool> = {
    [AiToolName.GET_USER_ACTIVE_TASKS]: () => activeTasks().map((task) => mapWidgetResultToValidEntry(task, 'task')),

    [AiToolName.GET_ENTRIES]: async (args: Args) => {
      const filter = entriesFilter({
        daysRange: Number(args.daysRange ?? 0),
        entryType: str(args.entryType),
        scope: str(args.scope),
        uid: uid(),
      });
      const reply = await client.collections(config.collectionName).documents().search<Widget>({
        q: '*',
        query_by: 'contentAsString',
        filter_by: filter,
        sort_by: 'createdAt._seconds:desc',
        limit: 50,
      });
      const hits = reply.hits ?? [];
      if (hits.length === 0) return NO_ENTRIES;
      return hits.map((hit) => mapWidgetResultToValidEntry(hit.document));
    },

    [AiToolName.CREATE_TODAY_ENTRY]: (args: Args) =>
      createEntry(
        {
          organizationId: organizationId(),
          id: null,
          title: todayEntryTitle(user.value?.displayName, str(args.date)),
          content: paragraphDocument(args.text),
          attributes: {
            daily: {
              hours: 8,
              type: 'today',
              tasks: Array.isArray(args.tasks) ? args.tasks : [],
              summary: str(args.text),
            },
          },
          properties: { WORK: { assignee: { lastUpdateBy: uid(), value: [uid()] } } },
          createdAt: new Date().toISOString(),
        },
        'today',
      ),

    [AiToolName.CREATE_NOTE_ENTRY]: (args: Args) =>
      createEntry(
        {
          organizationId: organizationId(),
          id: null,
          title: str(args.title),
          content: paragraphDocument(args.text),
          attributes: { daily: { type: 'note' } },
          fileUrls: Array.isArray(args.fileUrls) ? args.fileUrls : [],
          createdAt: new Date().toISOString(),
        },
        'note',
      ),

    [AiToolName.CREATE_TASK]: async (args: Args) => {
      try {
        let task: Widget;
        try {
          task = await store({
            id: null,
            title: str(args.title),
            content: paragraphDocument(args.text),
            organizationId: organizationId(),
            properties: { WORK: initialWorkProperties(uid()) },
            attributes: { daily: { type: 'task' } },
          });
        } catch (error) {
          console.error(SAVE_TASK_FAILED);
          throw error;
        }
        daily.addTaskToLocalState(task);
        return mapWidgetResultToValidEntry(task, 'task');
      } catch (error) {
        console.error(error);
        void danger(TOOL_FAILED_TOAST);
        return null;
      }
    },

    [AiToolName.CREATE_GOAL_REPORT]: async (args: Args, run?: ToolRunContext) => {
      try {
        const { useGoals } = await import('../../tasks/goals/useGoals');
        const createGoal = useGoals().createGoal;
        const goal: GoalRecord = {
          // The goal conversation's id; a request outside one names no chat.
          chatId: run?.chatId ?? '',
          isManuallyUpdated: false,
          title: str(args.title),
          summary: {
            goal: str(args.goal),
            benefits: str(args.benefits),
            progressIndicator: str(args.progressIndicator),
            currentProgress: Number(args.currentProgress ?? 0),
            nextStep: str(args.nextStep),
            feelings: str(args.feelings),
          },
          advice: str(args.advice),
          encouragement: str(args.encouragement),
          ownerId: uid(),
          organizationId: organizationId(),
        };
        return await createGoal(goal);
      } catch (error) {
        console.error(error);
        void danger(GOAL_REPORT_FAILED);
        return null;
      }
    },

    [AiToolName.FETCH_WEB_CONTENT]: async (args: Args) => {
      const url = str(args.url);
      try {
        const address = readerAddress(url, config.webReader.reader, config.webReader.searchEngine);
        const reply = await fetchReaderPage(address);
        if (!reply.ok) throw new Error(`HTTP error! status: ${reply.status}`);
        return `Content fetched from ${url}:\n\n${await reply.text()}`;
      } catch (error) {
        console.error('Error fetching web content:', error);
        return error instanceof Error ? `Error fetching web content: ${error.message}` : WEB_CONTENT_UNEXPECTED;
      }
    },

    [AiToolName.SELECT_ACTIVE_TASKS]: () => {
      interactive.interactiveToolInitializer(AiToolName.SELECT_ACTIVE_TASKS);
      const answer = interactive.awaitAnswer(AiToolName.SELECT_ACTIVE_TASKS);
      interactive.interactiveToolPromiseSetter(AiToolName.SELECT_ACTIVE_TASKS, answer);
      return answer;
    },

    [AiToolName.GENERATE_IMAGE]: async (args: Args) => {
      setToolCallingName(GENERATING_IMAGE);
      try {
        const reply = await requestImage(str(args.prompt));
        const body = (await reply.json()) as { data?: unknown[] } | null;
        const first = Array.isArray(body?.data) ? body.data[0] : undefined;
        return `Your image was generated here ${typeof first === 'string' ? first : ''}.`;
      } finally {
        setToolCallingName(null);
      }
    },

    [AiToolName.SEARCH_AI_CHAT_HISTORY]: async (args: Args) => {
      try {
        const key = (daily.aiChatSearch.value as { searchToken?: { publicToken?: string } } | undefined)?.searchToken
          ?.publicToken;
        const reply = await search.performRAGSearch(
          str(args.query),
          undefined,
          config.aiChatCollectionName,
          'conversationEmbedding',
          'conversationEmbedding,titleEmbedding',
          key || client.apiKey,
        );
        const answer = reply.conversation?.answer || 'No conversation summary available.';
        const items = (reply.results[0]?.hits ?? []).map((hit, at) => {
          const doc = hit.document as Widget & { updatedAt?: { _seconds?: number } };
          const seconds = doc.updatedAt?._seconds;
          const updated = typeof seconds === 'number' ? new Date(seconds * 1000).toISOString() : 'Unknown';
          return `${at + 1}. ${str(doc.title)} (${updated}):\n${str(doc.contentAsString)}\n\n`;
        });
        return `Conversation Summary:\n${answer}\n\nRelevant Chat History:\n${items.join('')}`;
      } catch (error) {
        reportError(error);
        return CHAT_HISTORY_FAILED;
      }
    },

    [AiToolName.UPSERT_AGENT]: async (args: Args) => {
      try {
        const common = {
          organizationId: organizationId(),
          name: args.name,
          characterDescription: args.description,
          system_message: args.instructions,
          visibility: args.visibility ?? 'organization',
          voice: args.voice ?? 'alloy',
        };
        const agentId = str(args.agentId);
        const reply = agentId
          ? await sendAction(await entriesClient(), 'dailyAi', 'AI_UPDATE_CHARACTER', {
              ...common,
              id: agentId,
            })
          : await sendAction(await entriesClient(), 'dailyAi', 'AI_CREATE_CHARACTER', {
              ...common,
              skills: args.skills,
            });
        if (!reply.success) throw new Error('Failed to upsert agent.');
        const id = str(reply.id);
        return agentId ? `Agent updated successfully with ID: ${id}` : `Agent created successfully with ID: ${id}`;
      } catch (error) {
        console.error('Error upserting agent:', error);
        return AGENT_FAILED;
      }
    },

    [AiToolName.GET_USER_MICROSOFT_CALENDAR_ITEMS]: async (args: Args) => {
      const { useMicrosoftContext } = await import('../../integrations/microsoft/useMicrosoftGraph');
      const start = str(args.startDate) || localDay(new Date());
      return useMicrosoftContext().getMSCalendarEvents(start, str(args.endDate) || dayAfter(start));
    },

    getUserAndCompanyProfile: () => {
      const profile = (daily.dailyProfile.value ?? {}) as { aboutMe?: unknown; role?: unknown };
      const core = daily.activeOrganizationCoreBehaviour.value as {
        vision?: unknown;
        values?: unknown;
        goals?: Array<{ label?: unknown }>;
      };
      const goals = (core.goals ?? []).map((goal) => str(goal.label)).join(', ');
      const text = profileText([
        ['My Name: ', user.value?.displayName],
        ['About Me: ', profile.aboutMe],
        ['Role: ', profile.role],
        ['Organization Vision: ', core.vision],
        ['Organization Values: ', core.values],
      ]);
      return `${text}, Organization Goals: ${goals}`.replace(/\s+/g, ' ').trim();
    },
  };

  return { ...tools, mapWidgetResultToValidEntry, AVAILABLE_TOOLS };
}

function localDay(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The calendar day after a YYYY-MM-DD day, so a window given only its start covers that whole day. */
export function dayAfter(day: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(day);
  if (!match) return day;
  const next = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]) + 1));
  return next.toISOString().slice(0, 10);
}

/** Only the tool functions are run by name; anything else the set returns is not a tool. */
export async function clientToolSet(): Promise<Record<string, ClientTool>> {
  const { mapWidgetResultToValidEntry: _map, AVAILABLE_TOOLS: _defs, ...tools } = await useAITools();
  return tools;
}
