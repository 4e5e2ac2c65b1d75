// The survey list: built-in templates merged with the organization's surveys, and the requests.
import { describe, expect, it, vi } from 'vitest';
import type { CallableClient } from '../../shell/gateway/callables';
import { SURVEY_TEMPLATES, SurveyQuestionType, mergeSurveys, type Survey } from '../../tasks/surveys/model';
import { useSurveys } from '../../tasks/surveys/useSurveys';

const survey = (id: string, title = id): Survey => ({ id, title, description: '', scale: [], questions: [] });
const TEMPLATE_TITLES = [
  'Employee Engagement Survey',
  'The Ultimate Startup Life Quiz',
  'Example Survey - All Question Types',
];

function recordingClient(answer: (data: Record<string, unknown>) => unknown) {
  const calls: Array<{ name: string; data: Record<string, unknown> }> = [];
  const client: CallableClient = {
    async call(name, data) {
      calls.push({ name, data });
      return { data: await answer(data) };
    },
  };
  return { calls, client: async () => client };
}

describe('merging the fetched surveys', () => {
  it.each<[string, Survey[], string[]]>([
    ['no organization surveys', [], TEMPLATE_TITLES],
    [
      "an organization's own version of a template in the template's place",
      [survey('employeeEngagement', 'Our engagement')],
      ['Our engagement', TEMPLATE_TITLES[1]!, TEMPLATE_TITLES[2]!],
    ],
    [
      'other surveys after the templates, in reply order',
      [survey('b'), survey('exampleSurvey', 'Ours'), survey('a')],
      [TEMPLATE_TITLES[0]!, TEMPLATE_TITLES[1]!, 'Ours', 'b', 'a'],
    ],
  ])('%s', (_name, fetched, titles) => {
    expect(mergeSurveys(fetched).map((merged) => merged.title)).toEqual(titles);
  });

  it('shows every question type among the templates', () => {
    const types = new Set(SURVEY_TEMPLATES.flatMap((template) => template.questions.map((question) => question.type)));
    expect([...types].sort()).toEqual(Object.values(SurveyQuestionType).sort());
  });
});

describe('useSurveys', () => {
  it('fetches, keeps the merged list and sends a template id to delete like any other', async () => {
    const { calls, client } = recordingClient((data) =>
      data.actionType === 'DELETE_SURVEY' ? { success: true } : [survey('mine', 'Mine')],
    );
    const surveys = useSurveys({ client });
    await surveys.fetchSurveys('org1');
    expect(surveys.surveys.value.map((kept) => kept.id)).toEqual([
      'employeeEngagement',
      'startupLifeQuiz',
      'exampleSurvey',
      'mine',
    ]);
    expect(await surveys.deleteSurvey('startupLifeQuiz')).toEqual({ success: true });
    await surveys.fetchSurveys('org1');
    expect(surveys.surveys.value.map((kept) => kept.id)).toContain('startupLifeQuiz');
    expect(calls.map((call) => [call.name, call.data])).toEqual([
      ['surveys', { actionType: 'FETCH_SURVEYS', organizationId: 'org1' }],
      ['surveys', { actionType: 'DELETE_SURVEY', surveyId: 'startupLifeQuiz' }],
      ['surveys', { actionType: 'FETCH_SURVEYS', organizationId: 'org1' }],
    ]);
  });

  it('reads a template without a request and asks the service for any other id', async () => {
    const { calls, client } = recordingClient(() => survey('mine', 'Mine'));
    const surveys = useSurveys({ client });
    expect((await surveys.getSurvey('startupLifeQuiz'))?.title).toBe(TEMPLATE_TITLES[1]);
    expect(calls).toEqual([]);
    expect((await surveys.getSurvey('mine'))?.title).toBe('Mine');
    expect(calls.map((call) => call.data)).toEqual([{ actionType: 'GET_SURVEY', surveyId: 'mine' }]);
  });

  it.each<[string, unknown, string]>([
    ['its message', new Error('permission-denied'), 'permission-denied'],
    ['"An error occurred" without one', {}, 'An error occurred'],
  ])('a failed fetch keeps the list and sets the error to %s', async (_name, failure, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { client } = recordingClient(() => {
      throw failure;
    });
    const surveys = useSurveys({ client });
    surveys.surveys.value = mergeSurveys([survey('kept')]);
    expect(await surveys.fetchSurveys('org1')).toHaveLength(4);
    expect(surveys.error.value).toBe(message);
    expect(surveys.loading.value).toBe(false);
    expect(logged).toHaveBeenCalledWith('Error in FETCH_SURVEYS:', failure);
    logged.mockRestore();
  });
});
