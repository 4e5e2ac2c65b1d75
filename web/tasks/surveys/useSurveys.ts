// The organization's surveys beside the built-in ones, and the survey requests. Every request clears
// the error first and leaves a failure's message in it; a failed request answers null.
import { sendAction, type ActionOf, type CallableClient } from '../../core/gateway/callables';
import type { ReplyOf } from '../../core/gateway/replies';
import { surveysClient } from '../../core/gateway/surveys-client';
import { useSharedState } from '../../core/store/shared';
import { SURVEY_TEMPLATES, defaultScale, mergeSurveys, templateById, type Survey } from './model';

export interface SurveysDeps {
  client: () => Promise<CallableClient>;
}

export function useSurveys(overrides: Partial<SurveysDeps> = {}) {
  const client = overrides.client ?? surveysClient;
  const surveys = useSharedState<Survey[]>('surveys', () => [...SURVEY_TEMPLATES]);
  const loading = useSharedState('surveysLoading', () => false);
  const error = useSharedState<string | null>('surveysError', () => null);
  // Whose surveys `surveys` holds beside the templates; null until a fetch succeeded.
  const listedFor = useSharedState<string | null>('surveysOrganizationId', () => null);

  async function request<A extends ActionOf<'surveys'>>(
    action: A,
    payload: Record<string, unknown>,
  ): Promise<ReplyOf<'surveys', A> | null> {
    loading.value = true;
    error.value = null;
    try {
      return await sendAction(await client(), 'surveys', action, payload);
    } catch (failure) {
      const message = (failure as { message?: unknown } | null)?.message;
      error.value = typeof message === 'string' && message !== '' ? message : 'An error occurred';
      console.error(`Error in ${action}:`, failure);
      return null;
    } finally {
      loading.value = false;
    }
  }

  async function fetchSurveys(organizationId: string): Promise<Survey[]> {
    const reply = await request('FETCH_SURVEYS', { organizationId });
    if (reply) {
      surveys.value = mergeSurveys(reply);
      listedFor.value = organizationId;
    }
    return surveys.value;
  }

  /**
   * A built-in id answers with the organization's own version when it has one (so, given the
   * organization, its list is fetched first unless it is the one listed), else the template, without
   * asking for the survey itself; any other id is asked for.
   */
  async function getSurvey(surveyId: string, organizationId?: string): Promise<Survey | null> {
    const template = templateById(surveyId);
    if (template) {
      if (organizationId && listedFor.value !== organizationId) await fetchSurveys(organizationId);
      return surveys.value.find((survey) => survey.id === surveyId) ?? template;
    }
    return (await request('GET_SURVEY', { surveyId })) ?? null;
  }

  /** Saves the whole survey; one without an id is given one by the service. */
  const upsertSurvey = (survey: Omit<Survey, 'id'> & { id?: string }, organizationId?: string) =>
    request('UPSERT_SURVEY', organizationId ? { survey, organizationId } : { survey });
  const deleteSurvey = (surveyId: string) => request('DELETE_SURVEY', { surveyId });

  return { defaultScale, surveys, loading, error, fetchSurveys, getSurvey, upsertSurvey, deleteSurvey };
}
